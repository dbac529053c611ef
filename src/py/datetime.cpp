#include "py/datetime.h"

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
};

PyObject* interned(const char* name) { return check(PyUnicode_InternFromString(name)).release(); }

const DatetimeApi& api() {
    static DatetimeApi* cell = nullptr;
    if (!cell) {
        Ref module = check(PyImport_ImportModule("datetime"));
        Ref dt = check(PyObject_GetAttrString(module.get(), "datetime"));
        Ref td = check(PyObject_GetAttrString(module.get(), "timedelta"));
        Ref tz = check(PyObject_GetAttrString(module.get(), "timezone"));
        Ref utc = check(PyObject_GetAttrString(tz.get(), "utc"));
        cell = new DatetimeApi{dt.release(),          td.release(),           utc.release(),
                               interned("tzinfo"),    interned("year"),       interned("month"),
                               interned("day"),       interned("hour"),       interned("minute"),
                               interned("second"),    interned("microsecond"), interned("days"),
                               interned("seconds"),   interned("microseconds")};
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

lumox::OptTime to_opt_time(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return to_time(o);
}

Ref from_time(lumox::Time t) {
    const DatetimeApi& a = api();
    lumox::CivilTime c = lumox::time_to_civil(t);
    // datetime(year, month, day, hour, minute, second, microsecond, tzinfo), all positional
    Ref args = check(PyTuple_New(8));
    const long fields[] = {c.year, static_cast<long>(c.month), static_cast<long>(c.day), static_cast<long>(c.hour),
                           static_cast<long>(c.minute), static_cast<long>(c.second),
                           static_cast<long>(c.nanosecond / 1000)};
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
