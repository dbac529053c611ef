#include "py/datetime.h"

#include <limits>
#include <string>
#include <string_view>

#include "py/convert.h"
#include "py/errors.h"

namespace py {
namespace {

// The datetime module's types and the interned attribute names read from datetimes, fetched
// once per process. Interned names keep attribute lookups off string creation and hashing.
struct DatetimeApi {
    PyObject* datetime;
    PyObject* timedelta;
    PyObject* utc;
    PyObject *tzinfo, *year, *month, *day, *hour, *minute, *second, *microsecond;
    PyObject *days, *seconds, *microseconds;
    newfunc datetime_new;   // datetime's own creation slot
    PyObject* state_args;   // a (state, utc) tuple, refilled while nothing else holds it
};

PyObject* interned(const char* name) { return check(PyUnicode_InternFromString(name)).release(); }

const DatetimeApi& api() {
    static DatetimeApi* cell = nullptr;
    if (!cell) {
        Ref module = check(PyImport_ImportModule("datetime"));
        Ref dt = check(PyObject_GetAttrString(module.get(), "datetime"));
        if (!PyType_Check(dt.get())) raise(PyExc_TypeError, "datetime.datetime is not a type");
        auto dt_new = reinterpret_cast<newfunc>(PyType_GetSlot(reinterpret_cast<PyTypeObject*>(dt.get()), Py_tp_new));
        Ref td = check(PyObject_GetAttrString(module.get(), "timedelta"));
        Ref tz = check(PyObject_GetAttrString(module.get(), "timezone"));
        Ref utc = check(PyObject_GetAttrString(tz.get(), "utc"));
        cell = new DatetimeApi{dt.release(),          td.release(),           utc.release(),
                               interned("tzinfo"),    interned("year"),       interned("month"),
                               interned("day"),       interned("hour"),       interned("minute"),
                               interned("second"),    interned("microsecond"), interned("days"),
                               interned("seconds"),   interned("microseconds"),
                               dt_new,                nullptr};
    }
    return *cell;
}

int64_t int_attr(PyObject* o, PyObject* name) {
    Ref v = check(PyObject_GetAttr(o, name));
    long long r = PyLong_AsLongLong(v.get());
    if (r == -1 && PyErr_Occurred()) throw ErrorAlreadySet{};
    return r;
}

// A new int; a held reference on success.
PyObject* new_int(long v) { return check(PyLong_FromLong(v)).release(); }

}  // namespace

lumox::Time to_time(PyObject* o) {
    const DatetimeApi& a = api();
    int is = PyObject_IsInstance(o, a.datetime);
    check(is);
    if (!is) raise_downcast(o, "datetime");
    Ref tz = check(PyObject_GetAttr(o, a.tzinfo));
    if (tz.get() == Py_None) raise(PyExc_TypeError, "expected a datetime with non-None tzinfo");
    int eq = PyObject_RichCompareBool(tz.get(), a.utc, Py_EQ);
    check(eq);
    if (!eq) raise(PyExc_ValueError, "expected datetime.timezone.utc");
    int64_t year = int_attr(o, a.year), month = int_attr(o, a.month), day = int_attr(o, a.day);
    int64_t hour = int_attr(o, a.hour), minute = int_attr(o, a.minute), second = int_attr(o, a.second);
    int64_t micro = int_attr(o, a.microsecond);
    auto in = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    if (!in(year, -32767, 32767) || !in(month, 1, 12) || !in(day, 1, 31) ||
        !lumox::time_from_date(static_cast<int32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day)))
        raise(PyExc_ValueError, "invalid or out-of-range date");
    if (!in(hour, 0, 23) || !in(minute, 0, 59) || !in(second, 0, 59) || !in(micro, 0, 999'999))
        raise(PyExc_ValueError, "invalid or out-of-range time");
    return *lumox::time_from_civil({static_cast<int32_t>(year), static_cast<uint32_t>(month),
                                    static_cast<uint32_t>(day), static_cast<uint32_t>(hour),
                                    static_cast<uint32_t>(minute), static_cast<uint32_t>(second),
                                    static_cast<uint32_t>(micro * 1000)});
}

namespace {

// The seconds of 0001-01-01T00:00:00 and of 9999-12-31T23:59:59, the datetime range.
constexpr int64_t kMinSecond = -62'135'596'800, kMaxSecond = 253'402'300'799;

// The instant `v` ticks of 1/per_second seconds after the epoch, its fraction cut to whole
// microseconds as the microsecond attribute of a datetime reads it; nullopt outside the range.
std::optional<lumox::Time> tick_time(int64_t v, int64_t per_second) {
    int64_t sec = v / per_second, frac = v % per_second;
    if (frac < 0) {
        sec -= 1;
        frac += per_second;
    }
    if (sec < kMinSecond || sec > kMaxSecond) return std::nullopt;
    int64_t nsec = per_second > 1'000'000 ? frac / (per_second / 1'000'000) * 1000 : frac * (1'000'000'000 / per_second);
    return lumox::Time{sec, static_cast<int32_t>(nsec)};
}

int64_t ticks_per_second(std::string_view unit) {
    if (unit == "s") return 1;
    if (unit == "ms") return 1'000;
    if (unit == "us") return 1'000'000;
    if (unit == "ns") return 1'000'000'000;
    return 0;
}

}  // namespace

std::optional<std::vector<lumox::OptTime>> utc_series_times(PyObject* seq) {
    if (!is_pandas_series(seq)) return std::nullopt;
    // dtype.tz and dtype.unit, then the 64-bit ticks of the values in that unit (array.asi8)
    auto attr = [](const Ref& o, const char* name) {
        return o ? Ref::steal(PyObject_GetAttrString(o.get(), name)) : Ref();
    };
    Ref series = Ref::borrow(seq);
    Ref dtype = attr(series, "dtype");
    Ref tz = attr(dtype, "tz");
    Ref unit = attr(dtype, "unit");
    Ref ticks = attr(attr(series, "array"), "asi8");
    int utc = tz && unit && ticks ? PyObject_RichCompareBool(tz.get(), api().utc, Py_EQ) : -1;
    if (utc != 1 || !PyUnicode_Check(unit.get())) {
        PyErr_Clear();
        return std::nullopt;
    }
    const char* unit_text = PyUnicode_AsUTF8AndSize(unit.get(), nullptr);
    int64_t per_second = unit_text ? ticks_per_second(unit_text) : 0;
    if (!unit_text) PyErr_Clear();
    std::optional<ArrayView> a = per_second ? array_view(ticks.get(), 'i', sizeof(int64_t)) : std::nullopt;
    if (!a) return std::nullopt;
    std::vector<lumox::OptTime> out(a->len);
    for (size_t i = 0; i < out.size(); ++i) {
        int64_t v = a->at<int64_t>(i);
        std::optional<lumox::Time> t =
            v == std::numeric_limits<int64_t>::min() ? std::nullopt : tick_time(v, per_second);  // NaT
        if (!t) return std::nullopt;
        out[i] = *t;
    }
    return out;
}

lumox::OptTime to_opt_time(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return to_time(o);
}

namespace {

// The argument tuple (state, utc) of datetime's creation slot. The one kept in the api cell
// is refilled while the cell alone holds it; otherwise a new one is made.
PyObject* state_args(Ref& state) {
    DatetimeApi& a = const_cast<DatetimeApi&>(api());
    if (!a.state_args || Py_REFCNT(a.state_args) != 1) {
        Py_XDECREF(a.state_args);
        a.state_args = check(PyTuple_Pack(2, Py_None, a.utc)).release();
    }
    PyTuple_SetItem(a.state_args, 0, state.release());
    return a.state_args;
}

}  // namespace

Ref from_time(lumox::Time t) {
    const DatetimeApi& a = api();
    lumox::CivilTime c = lumox::time_to_civil(t);
    const auto micro = static_cast<uint32_t>(c.nanosecond / 1000);
    if (c.year >= 1 && c.year <= 9999) {
        // datetime(state, tzinfo) from the ten-byte state of its pickle form: year (two bytes),
        // month, day, hour, minute, second, microsecond (three bytes), all big-endian. The
        // type reads it without parsing seven int arguments.
        const char state[10] = {static_cast<char>(c.year >> 8), static_cast<char>(c.year & 0xff),
                                static_cast<char>(c.month),     static_cast<char>(c.day),
                                static_cast<char>(c.hour),      static_cast<char>(c.minute),
                                static_cast<char>(c.second),    static_cast<char>(micro >> 16),
                                static_cast<char>((micro >> 8) & 0xff), static_cast<char>(micro & 0xff)};
        Ref bytes = check(PyBytes_FromStringAndSize(state, sizeof state));
        return check(a.datetime_new(reinterpret_cast<PyTypeObject*>(a.datetime), state_args(bytes), nullptr));
    }
    // Outside the datetime range: the interpreter's own error from the field form.
    Ref args = check(PyTuple_New(8));
    const long fields[] = {c.year, static_cast<long>(c.month), static_cast<long>(c.day), static_cast<long>(c.hour),
                           static_cast<long>(c.minute), static_cast<long>(c.second), static_cast<long>(micro)};
    for (Py_ssize_t i = 0; i < 7; ++i) PyTuple_SetItem(args.get(), i, new_int(fields[i]));
    Py_INCREF(a.utc);
    PyTuple_SetItem(args.get(), 7, a.utc);
    return check(PyObject_Call(a.datetime, args.get(), nullptr));
}

Ref from_opt_time(lumox::OptTime t) { return t ? from_time(*t) : none(); }

Delta to_delta(PyObject* o) {
    const DatetimeApi& a = api();
    int is = PyObject_IsInstance(o, a.timedelta);
    check(is);
    if (!is) raise_downcast(o, "timedelta");
    return {int_attr(o, a.days), int_attr(o, a.seconds), int_attr(o, a.microseconds)};
}

Ref make_timedelta(int64_t days, int64_t seconds, int64_t microseconds) {
    Ref args = check(Py_BuildValue("(LLL)", static_cast<long long>(days), static_cast<long long>(seconds),
                                   static_cast<long long>(microseconds)));
    return check(PyObject_Call(api().timedelta, args.get(), nullptr));
}

}  // namespace py
