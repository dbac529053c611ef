// The Python class of an indicator declaration: `__new__(ctx)`, `next` and `collect`.
#pragma once
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/ctx_py.h"
#include "lib/decl.h"
#include "py/convert.h"
#include "py/pyclass.h"

namespace lumox::lib {
namespace frame {

// "lumox::lib::<class name>", the path the thread messages name.
template <class Ind>
struct QualifiedName {
    static constexpr std::string_view prefix = "lumox::lib::";
    static constexpr size_t name_len = std::char_traits<char>::length(Ind::name);
    static constexpr auto text = [] {
        std::array<char, prefix.size() + name_len + 1> out{};
        for (size_t i = 0; i < prefix.size(); ++i) out[i] = prefix[i];
        for (size_t i = 0; i < name_len; ++i) out[prefix.size() + i] = Ind::name[i];
        return out;
    }();
};

// ---- arguments ------------------------------------------------------------------------

// One argument of `next`: `o` is null when omitted.
template <ParamKind K>
Arg<K> scalar(const Param& p, PyObject* o) {
    const bool absent = o == nullptr || o == Py_None;
    if constexpr (K == ParamKind::FloatInput) {
        return o ? py::to_f64(o) : NAN;  // None is refused by the float conversion
    } else if constexpr (K == ParamKind::OptBoolInput) {
        return absent ? std::nullopt : std::optional<bool>(py::to_bool(o));
    } else if constexpr (K == ParamKind::Length) {
        return absent ? p.length_default : std::optional<int64_t>(py::to_i64(o));
    } else if constexpr (K == ParamKind::FloatSetting) {
        return absent ? p.float_default : py::to_f64(o);
    } else if constexpr (K == ParamKind::FloatSettingNoDefault) {
        return o ? py::to_f64(o) : NAN;
    } else {
        return absent ? p.bool_default : py::to_bool(o);
    }
}

// One argument of `collect`: inputs become arrays indexed by bar index, settings stay scalars.
template <ParamKind K>
using Column = std::conditional_t<K == ParamKind::FloatInput, py::F64Values,
                                  std::conditional_t<is_input(K), std::vector<Arg<K>>, Arg<K>>>;

// `in_place`: no Python code runs between this conversion and the loop, so a float64 array
// may be read in place.
template <ParamKind K>
Column<K> column(const Param& p, PyObject* o, [[maybe_unused]] bool in_place) {
    if constexpr (is_input(K)) {
        if (!o) return {};
        if constexpr (K == ParamKind::FloatInput)
            return py::f64_values(o, in_place);
        else
            return py::vector_of<std::optional<bool>>(o, py::to_opt_bool);
    } else {
        return scalar<K>(p, o);
    }
}

template <ParamKind K>
Arg<K> at_bar(const Column<K>& c, uint64_t bar) {
    if constexpr (is_input(K))
        return bar < c.size() ? c[bar] : input_na<K>();
    else
        return c;
}

template <ParamKind K, bool Collect>
auto convert(const Param& p, PyObject* o, bool in_place) {
    if constexpr (Collect)
        return column<K>(p, o, in_place);
    else
        return scalar<K>(p, o);
}

// Whether converting the arguments after the i-th runs no Python code.
inline bool inert_after(const py::Args& a, size_t i) {
    for (size_t j = i + 1; j < a.size(); ++j)
        if (!py::converts_inertly(a[j])) return false;
    return true;
}

// Converts every argument in parameter order (braced initialisation keeps the order); a
// TypeError names its parameter.
template <class Ind, bool Collect, size_t... I>
auto convert_all([[maybe_unused]] const py::Args& a, std::index_sequence<I...>) {
    using Converted =
        std::tuple<decltype(convert<Ind::params[I].kind, Collect>(Ind::params[I], nullptr, false))...>;
    return Converted{py::convert_arg(
        Ind::params[I].name,
        [&] {
            constexpr ParamKind K = Ind::params[I].kind;
            return convert<K, Collect>(Ind::params[I], a[I], Collect && K == ParamKind::FloatInput && inert_after(a, I));
        },
        py::Cause::OriginalsCause)...};
}

// ---- results --------------------------------------------------------------------------

inline py::Ref to_py(double v) { return py::from_f64(v); }
inline py::Ref to_py(std::optional<bool> v) { return v ? py::from_bool(*v) : py::none(); }
inline py::Ref to_py(std::optional<int64_t> v) { return v ? py::from_i64(*v) : py::none(); }

template <class... T>
py::Ref to_py(const std::tuple<T...>& t) {
    py::Ref out = py::check(PyTuple_New(sizeof...(T)));
    std::apply(
        [&](const T&... v) {
            Py_ssize_t i = 0;
            (PyTuple_SetItem(out.get(), i++, to_py(v).release()), ...);
        },
        t);
    // Floats, ints, bools and None take part in no reference cycle: the collector need not
    // visit the tuple (it would untrack such a tuple itself on its first pass).
    PyObject_GC_UnTrack(out.get());
    return out;
}
template <class A, class B>
py::Ref to_py(const std::pair<A, B>& p) {
    return to_py(std::tuple<A, B>(p.first, p.second));
}

// ---- the bars of a collect loop -------------------------------------------------------

// The bars a collect loop steps on, copied from the store in chunks, each under one read, and
// the bar count read once. The loop holds the interpreter lock and runs no Python code, so
// nothing changes the store between two of its steps. A record that reads no field of the bar
// gets no copies.
template <bool Copies>
class BarsAhead {
public:
    static constexpr size_t kChunk = 1024;

    explicit BarsAhead(const Ctx& ctx) : ctx_(ctx), len_(ctx.len()) {
        if constexpr (Copies) chunk_.resize(kChunk);
    }

    size_t len() const { return len_; }

    // Bar `index` with the cursor and the bar count; `index` is below the bar count.
    const CursorBar& at(uint64_t index) {
        at_.index = index;
        if constexpr (Copies) {
            if (index - first_ >= count_) {  // outside the chunk (below it too, unsigned)
                first_ = index;
                count_ = ctx_.copy_bars(index, chunk_);
            }
            at_.bar = chunk_[index - first_];
        }
        return at_;
    }

private:
    const Ctx& ctx_;
    std::vector<OhlcvBar> chunk_;
    uint64_t first_ = 0;
    size_t count_ = 0;
    size_t len_;
    CursorBar at_{{}, 0, len_};
};

// The text signature form of a parameter: "=None" where None is accepted, "=..." where not.
inline std::string shown(const Param& p, bool in_collect) {
    bool none_ok = true;
    switch (p.kind) {
        case ParamKind::FloatInput:
        case ParamKind::FloatSettingNoDefault: none_ok = false; break;
        case ParamKind::OptBoolInput: none_ok = !in_collect; break;
        default: break;
    }
    return std::string(p.name) + (none_ok ? "=None" : "=...");
}

}  // namespace frame

// The class traits of the Python frame for indicator Ind.
template <class Ind>
struct IncrClass {
    using Payload = IncrState<Ind>;
    using Result = StepResult<Ind>;
    static constexpr const char* name = Ind::name;
    static constexpr const char* thread_path = frame::QualifiedName<Ind>::text.data();
    static constexpr size_t arity = Ind::params.size();
    using Indices = std::make_index_sequence<arity>;

    static_assert(step_matches_params<Ind>(), "the step's argument types differ from its parameter kinds");
    static_assert(arity <= py::kMaxParams);

    static py::Ref construct(PyObject*, const py::Args& a) {
        Ctx ctx = py::convert_arg("ctx", [&] { return extract_py_ctx(a[0]).ctx; });
        return py::create<IncrClass>(Payload(ctx));
    }

    // One step on the bar under the cursor.
    static py::Ref next(PyObject* self, const py::Args& a) {
        auto s = py::borrow_mut<IncrClass>(self);
        auto args = frame::convert_all<Ind, false>(a, Indices{});
        return frame::to_py(std::apply([&](auto... v) { return s->ind.step(s->rt, v...); }, args));
    }

    // One step per bar from the bar after the cursor to the last bar.
    static py::Ref collect(PyObject* self, const py::Args& a) {
        auto s = py::borrow_mut<IncrClass>(self);
        const std::vector<Result> results = collect_results(*s, a);
        return py::list_of(results.begin(), results.end(), [](const Result& r) { return frame::to_py(r); });
    }

    static void define(py::ClassBuilder<IncrClass>& b) {
        b.template constructor<&construct>({"ctx"}, 1, "(ctx)");
        std::vector<std::string> names, next_shown, collect_shown;
        for (const Param& p : Ind::params) {
            names.emplace_back(p.name);
            next_shown.push_back(frame::shown(p, false));
            collect_shown.push_back(frame::shown(p, true));
        }
        b.template method<&next>("next", names, 0, next_shown);
        b.template method<&collect>("collect", names, 0, collect_shown);
    }

private:
    // Converts the arguments, then runs the bar loop without calling the interpreter.
    static std::vector<Result> collect_results(Payload& s, const py::Args& a) {
        const auto columns = frame::convert_all<Ind, true>(a, Indices{});
        const size_t left = bars_left(s.cursor_ctx);
        std::vector<Result> results;
        results.reserve(left);
        s.rt.reserve_more(left);
        const StepsAhead ahead(left);  // and the indicator's own histories as they fill
        frame::BarsAhead<Ind::Record::reads_bar> bars(s.cursor_ctx);
        struct Forget {  // no bar read ahead outlives the loop
            typename Ind::Record& rt;
            ~Forget() { rt.read_ahead(nullptr); }
        } forget{s.rt};
        while (const std::optional<uint64_t> bar = s.cursor_ctx.advance_within(bars.len())) {
            s.rt.read_ahead(&bars.at(*bar));
            results.push_back(step_at(s, columns, *bar, Indices{}));
        }
        return results;
    }

    template <class Columns, size_t... I>
    static Result step_at(Payload& s, [[maybe_unused]] const Columns& columns, [[maybe_unused]] uint64_t bar,
                          std::index_sequence<I...>) {
        return s.ind.step(s.rt, frame::at_bar<Ind::params[I].kind>(std::get<I>(columns), bar)...);
    }

    static size_t bars_left(const Ctx& ctx) {
        const size_t n = ctx.len();
        auto c = ctx.borrow();
        const uint64_t first = c->is_initialized ? c->bar_index + 1 : 0;
        return first < n ? n - first : 0;
    }
};

}  // namespace lumox::lib
