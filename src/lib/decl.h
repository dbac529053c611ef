// The vocabulary of indicator declarations: parameter kinds with their defaults, the value
// types a step receives, and the state of one indicator object.
//
// An indicator is a struct with
//   static constexpr const char* name;          the class name
//   static constexpr std::array<Param, N> params;  in call order
//   using Record = RuntimeCtx<...>;              the bar fields its step reads
//   its state fields, created by value-initialisation;
//   R step(Record& rt, Arg<params[0].kind>, ...);
// where the step synchronises rt exactly once and appends one entry to each of its own
// histories.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/ctx.h"
#include "lib/cores.h"
#include "runtime/ctx.h"

namespace lumox::lib {

enum class ParamKind {
    FloatInput,             // src, source1, source2: a float per bar; na when omitted
    OptBoolInput,           // condition: True, False or na per bar
    Length,                 // an integer setting; None or omitted gives the default (or na)
    FloatSetting,           // a float setting; None or omitted gives the default
    FloatSettingNoDefault,  // a float setting; omitted gives NaN, None is refused
    BoolSetting,            // a bool setting; None or omitted gives the default
};

struct Param {
    const char* name;
    ParamKind kind;
    std::optional<int64_t> length_default{};
    double float_default = 0.0;
    bool bool_default = false;

    static constexpr Param input(const char* n) { return {n, ParamKind::FloatInput}; }
    static constexpr Param condition(const char* n) { return {n, ParamKind::OptBoolInput}; }
    static constexpr Param length(const char* n, std::optional<int64_t> def = std::nullopt) {
        return {n, ParamKind::Length, def};
    }
    static constexpr Param setting(const char* n, double def) { return {n, ParamKind::FloatSetting, {}, def}; }
    static constexpr Param required_setting(const char* n) { return {n, ParamKind::FloatSettingNoDefault}; }
    static constexpr Param flag(const char* n, bool def) { return {n, ParamKind::BoolSetting, {}, 0.0, def}; }
};

constexpr bool is_input(ParamKind k) { return k == ParamKind::FloatInput || k == ParamKind::OptBoolInput; }

// The record of the indicators that read the true range: high, low and close with history.
using HlcRecord = RuntimeCtx<history(Field::high), history(Field::low), history(Field::close)>;

// The value a step receives for a parameter of kind K.
template <ParamKind K>
struct ArgOf;
template <>
struct ArgOf<ParamKind::FloatInput> {
    using type = double;
};
template <>
struct ArgOf<ParamKind::OptBoolInput> {
    using type = std::optional<bool>;
};
template <>
struct ArgOf<ParamKind::Length> {
    using type = std::optional<int64_t>;
};
template <>
struct ArgOf<ParamKind::FloatSetting> {
    using type = double;
};
template <>
struct ArgOf<ParamKind::FloatSettingNoDefault> {
    using type = double;
};
template <>
struct ArgOf<ParamKind::BoolSetting> {
    using type = bool;
};
template <ParamKind K>
using Arg = typename ArgOf<K>::type;

// The na value of an input kind, read for bars past the end of a collect input.
template <ParamKind K>
Arg<K> input_na() {
    if constexpr (K == ParamKind::FloatInput)
        return NAN;
    else
        return std::nullopt;
}

namespace detail {
template <class F>
struct MemberFn;
template <class R, class C, class... A>
struct MemberFn<R (C::*)(A...)> {
    using result = R;
};
template <class Ind, class R, size_t... I>
auto expected_step(std::index_sequence<I...>) -> R (Ind::*)(typename Ind::Record&, Arg<Ind::params[I].kind>...);
}  // namespace detail

// The step's result type.
template <class Ind>
using StepResult = typename detail::MemberFn<decltype(&Ind::step)>::result;

// True when Ind::step takes exactly the argument types of its parameter kinds, so no value
// reaches it through an implicit conversion.
template <class Ind>
constexpr bool step_matches_params() {
    using Expected =
        decltype(detail::expected_step<Ind, StepResult<Ind>>(std::make_index_sequence<Ind::params.size()>{}));
    return std::is_same_v<decltype(&Ind::step), Expected>;
}

// The state of one indicator object: the trailing context handle, the indicator's fields and
// its runtime record.
template <class Ind>
struct IncrState {
    Ctx cursor_ctx;
    Ind ind{};
    typename Ind::Record rt;

    explicit IncrState(const Ctx& ctx) : cursor_ctx(ctx), rt(ctx) {}
};

}  // namespace lumox::lib
