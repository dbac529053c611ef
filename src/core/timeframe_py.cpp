/*
 * Exposes Timeframe to Python as the class "Timeframe", with a static constructor per unit,
 * parsing from text or a timedelta, one getter per unit, a duration getter and str/repr. Each
 * function copies the Timeframe payload out of the Python object with py::borrow and hands the
 * work to the functions in timeframe.cpp. Arguments are converted inside py::convert_arg, which
 * receives the parameter's name.
 */
#include "core/timeframe_py.h"

#include "py/convert.h"
#include "py/datetime.h"

namespace lumox {
namespace {

using py::Args;
using py::Ref;

Ref create(Timeframe tf) { return py::create<TimeframeClass>(tf); }

// One instance per unit; any unsigned 64-bit count is accepted, zero included.
template <TimeUnit U>
Ref make_unit(PyObject*, const Args& a) {
    uint64_t n = py::convert_arg(a.name(0), [&] { return py::to_u64(a[0]); });
    return create({U, n});
}

Ref make_unknown(PyObject*, const Args&) { return create({}); }

Ref from_str(PyObject*, const Args& a) {
    std::string text = py::convert_arg(a.name(0), [&] { return py::to_str(a[0]); });
    // Text that cannot be read gives an Unknown timeframe, not an exception.
    return create(timeframe_from_str(text));
}

Ref from_duration(PyObject*, const Args& a) {
    py::Delta d = py::convert_arg(a.name(0), [&] { return py::to_delta(a[0]); });
    // Only the days and seconds fields enter the length, and a total below one second, zero or
    // negative included, raises ValueError.
    auto tf = timeframe_from_seconds(d.days * 86400 + d.seconds);
    if (!tf) py::raise(PyExc_ValueError, "Invalid duration");
    return create(*tf);
}

// Returns None for every unit except U, so at most one per-unit getter is not None.
template <TimeUnit U>
Ref count_of(PyObject* self) {
    Timeframe tf = *py::borrow<TimeframeClass>(self);
    return tf.unit == U ? py::from_u64(tf.count) : py::none();
}

Ref unknown(PyObject* self) { return py::from_bool(py::borrow<TimeframeClass>(self)->unit == TimeUnit::Unknown); }

Ref duration(PyObject* self) {
    Timeframe tf = *py::borrow<TimeframeClass>(self);
    // Checked first so that Ticks, Ranges and Unknown raise ValueError instead of the Error that
    // timeframe_length_seconds throws.
    if (!unit_seconds(tf.unit)) py::raise(PyExc_ValueError, "Invalid timeframe");
    int64_t secs = timeframe_length_seconds(tf);
    // Split into whole days and leftover seconds: 90000 s becomes 1 day and 3600 seconds.
    return py::make_timedelta(secs / 86400, secs % 86400, 0);
}

Ref str(PyObject* self) { return py::from_str(timeframe_display(*py::borrow<TimeframeClass>(self))); }
Ref repr(PyObject* self) { return py::from_str(timeframe_debug(*py::borrow<TimeframeClass>(self))); }

}  // namespace

void TimeframeClass::define(py::ClassBuilder<TimeframeClass>& b) {
    b.static_method<from_str>("from_str", {"timeframe"});
    b.static_method<make_unit<TimeUnit::Years>>("Years", {"value"});
    b.static_method<make_unit<TimeUnit::Months>>("Months", {"value"});
    b.static_method<make_unit<TimeUnit::Weeks>>("Weeks", {"value"});
    b.static_method<make_unit<TimeUnit::Days>>("Days", {"value"});
    b.static_method<make_unit<TimeUnit::Hours>>("Hours", {"value"});
    b.static_method<make_unit<TimeUnit::Minutes>>("Minutes", {"value"});
    b.static_method<make_unit<TimeUnit::Seconds>>("Seconds", {"value"});
    b.static_method<make_unit<TimeUnit::Ticks>>("Ticks", {"value"});
    b.static_method<make_unit<TimeUnit::Ranges>>("Ranges", {"value"});
    b.static_method<make_unknown>("Unknown", {});
    b.static_method<from_duration>("from_duration", {"duration"});
    b.getter<count_of<TimeUnit::Years>>("years");
    b.getter<count_of<TimeUnit::Months>>("months");
    b.getter<count_of<TimeUnit::Weeks>>("weeks");
    b.getter<count_of<TimeUnit::Days>>("days");
    b.getter<count_of<TimeUnit::Hours>>("hours");
    b.getter<count_of<TimeUnit::Minutes>>("minutes");
    b.getter<count_of<TimeUnit::Seconds>>("seconds");
    b.getter<count_of<TimeUnit::Ticks>>("ticks");
    b.getter<count_of<TimeUnit::Ranges>>("ranges");
    b.getter<unknown>("unknown");
    b.getter<duration>("duration");
    b.str<str>();
    b.repr<repr>();
}

}  // namespace lumox
