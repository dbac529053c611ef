// A growing history with one entry per step, read by bars back: s[0] is the newest entry.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace lumox {

namespace detail {

// How a series stores its entries: floats as they are (na = NaN), optional 64-bit integers in
// one word with the lowest value standing for none (no bar index or epoch millisecond of the
// supported time range comes near it), other optionals as they are.
template <class T>
struct SeriesStorage {
    using Word = T;
    static Word store(T v) { return v; }
    static T load(Word w) { return w; }
};
template <>
struct SeriesStorage<std::optional<int64_t>> {
    using Word = int64_t;
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
    static Word store(std::optional<int64_t> v) { return v ? *v : kNone; }
    static std::optional<int64_t> load(Word w) {
        return w == kNone ? std::nullopt : std::optional<int64_t>(w);
    }
};

}  // namespace detail

// T is a 64-bit float (na = NaN) or an optional value (na = none).
template <class T>
class Series {
    using Storage = detail::SeriesStorage<T>;

public:
    static T na() {
        if constexpr (std::is_floating_point_v<T>)
            return NAN;
        else
            return T{};
    }

    // Appends a copy of the newest entry; nothing on an empty series.
    void next() {
        if (!data_.empty()) append_word(data_.back());
    }
    // Replaces the newest entry; appends on an empty series.
    void set(T v) {
        if (data_.empty())
            append_word(Storage::store(v));
        else
            data_.back() = Storage::store(v);
    }
    // The step pattern, next() then set(v): the history holds one more entry, and it is v.
    void push(T v) { append_word(Storage::store(v)); }

    // The entry k bars back; na for a negative k or one not below the length.
    T operator[](int64_t k) const {
        if (k < 0 || static_cast<uint64_t>(k) >= data_.size()) return na();
        return Storage::load(data_[data_.size() - 1 - static_cast<size_t>(k)]);
    }

    size_t len() const { return data_.size(); }
    bool empty() const { return data_.empty(); }
    // Room for n more entries without a reallocation.
    void reserve_more(size_t n) {
        if (data_.capacity() - data_.size() < n) data_.reserve(data_.size() + n);
    }

private:
    // Storage doubles when full, starting at room for four entries.
    void append_word(typename Storage::Word w) {
        if (data_.size() == data_.capacity()) data_.reserve(data_.empty() ? 4 : 2 * data_.capacity());
        data_.push_back(w);
    }

    std::vector<typename Storage::Word> data_;
};

static_assert(sizeof(detail::SeriesStorage<std::optional<int64_t>>::Word) == 8);

}  // namespace lumox
