// A growing history with one entry per step, read by bars back: s[0] is the newest entry.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace lumox {

// T is a 64-bit float (na = NaN) or an optional value (na = none).
template <class T>
class Series {
public:
    static T na() {
        if constexpr (std::is_floating_point_v<T>)
            return NAN;
        else
            return T{};
    }

    // Appends a copy of the newest entry; nothing on an empty series.
    void next() {
        if (!data_.empty()) append(data_.back());
    }
    // Replaces the newest entry; appends on an empty series.
    void set(T v) {
        if (data_.empty())
            append(v);
        else
            data_.back() = v;
    }
    // The step pattern, next() then set(v): the history holds one more entry, and it is v.
    void push(T v) { append(v); }

    // The entry k bars back; na for a negative k or one not below the length.
    T operator[](int64_t k) const {
        if (k < 0 || static_cast<uint64_t>(k) >= data_.size()) return na();
        return data_[data_.size() - 1 - static_cast<size_t>(k)];
    }

    size_t len() const { return data_.size(); }
    bool empty() const { return data_.empty(); }
    // All entries, oldest first.
    std::span<const T> entries() const { return data_; }

private:
    // Storage doubles when full, starting at room for four entries.
    void append(T v) {
        if (data_.size() == data_.capacity()) data_.reserve(data_.empty() ? 4 : 2 * data_.capacity());
        data_.push_back(v);
    }

    std::vector<T> data_;
};

}  // namespace lumox
