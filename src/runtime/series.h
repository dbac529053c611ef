// A growing history with one entry per step, read by bars back: s[0] is the newest entry.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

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

// Trivially copyable words in one malloc'd block that grows by realloc, so a large history
// grows by remapping its pages rather than by copying them.
template <class W>
class Words {
    static_assert(std::is_trivially_copyable_v<W>);

public:
    Words() = default;
    Words(const Words& o) { assign(o); }
    Words(Words&& o) noexcept
        : p_(std::exchange(o.p_, nullptr)), size_(std::exchange(o.size_, 0)), cap_(std::exchange(o.cap_, 0)) {}
    Words& operator=(const Words& o) {
        if (this != &o) assign(o);
        return *this;
    }
    Words& operator=(Words&& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
        return *this;
    }
    ~Words() { std::free(p_); }

    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }
    bool empty() const { return size_ == 0; }
    const W& operator[](size_t i) const { return p_[i]; }
    W& back() { return p_[size_ - 1]; }
    const W& back() const { return p_[size_ - 1]; }
    void reserve(size_t cap) {
        if (cap <= cap_) return;
        if (cap > std::numeric_limits<size_t>::max() / sizeof(W)) throw std::bad_alloc();
        void* q = std::realloc(p_, cap * sizeof(W));
        if (!q) throw std::bad_alloc();
        p_ = static_cast<W*>(q);
        cap_ = cap;
    }
    void push_back(W w) { p_[size_++] = w; }  // within the capacity

private:
    void assign(const Words& o) {
        size_ = 0;
        reserve(o.size_);
        if (o.size_) std::memcpy(static_cast<void*>(p_), o.p_, o.size_ * sizeof(W));
        size_ = o.size_;
    }

    W* p_ = nullptr;
    size_t size_ = 0, cap_ = 0;
};

// The steps a loop on this thread is about to take, one entry per history each (collect).
inline thread_local size_t steps_ahead = 0;

}  // namespace detail

// Announces the steps a loop is about to take for its lifetime: a history that fills meanwhile
// makes room for all of them at once rather than doubling its way there.
class StepsAhead {
public:
    explicit StepsAhead(size_t n) : saved_(std::exchange(detail::steps_ahead, n)) {}
    StepsAhead(const StepsAhead&) = delete;
    ~StepsAhead() { detail::steps_ahead = saved_; }

private:
    size_t saved_;
};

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
    // Room for n more entries without a reallocation; growing at least geometrically, so many
    // short loops stay linear.
    void reserve_more(size_t n) {
        if (data_.capacity() - data_.size() < n) data_.reserve(std::max(data_.size() + n, 2 * data_.capacity()));
    }

private:
    // Storage doubles when full, starting at room for four entries, or makes room for the
    // steps announced ahead.
    void append_word(typename Storage::Word w) {
        if (data_.size() == data_.capacity()) [[unlikely]] {
            const size_t doubled = data_.empty() ? 4 : 2 * data_.capacity();
            data_.reserve(std::max(doubled, data_.size() + detail::steps_ahead));
        }
        data_.push_back(w);
    }

    detail::Words<typename Storage::Word> data_;
};

static_assert(sizeof(detail::SeriesStorage<std::optional<int64_t>>::Word) == 8);

}  // namespace lumox
