/*
 * Defines the Python class OhlcvBar around a plain bar value. It covers construction from optional
 * keywords, a property for each field, merging, conversion to and from a dict-like form, and a
 * shared str and repr text. It also converts between Python sequences of bars and vectors of
 * copies.
 */
#include "core/bar_py.h"

#include "py/convert.h"
#include "py/fields.h"
#include "py/datetime.h"

namespace lumox {
namespace {

using py::Args;
using py::Ref;

Ref bar_new(PyObject*, const Args& a) {
    OhlcvBar bar;
    // Absent arguments default to no time and NaN, and each conversion error names its parameter.
    auto time = [&](size_t i) { return a.opt(i) ? py::convert_arg(a.name(i), [&] { return py::to_time(a[i]); }) : OptTime(); };
    auto number = [&](size_t i) { return a.opt(i) ? py::convert_arg(a.name(i), [&] { return py::to_f64(a[i]); }) : NAN; };
    bar.open_time = time(0);
    bar.close_time = time(1);
    bar.open = number(2);
    bar.high = number(3);
    bar.low = number(4);
    bar.close = number(5);
    bar.volume = number(6);
    return py::create<OhlcvBarClass>(bar);
}

// One getter and one setter serve both time fields, chosen by member pointer.
template <OptTime OhlcvBar::*F>
Ref get_time(PyObject* self) {
    OptTime t = (*py::borrow<OhlcvBarClass>(self)).*F;
    return py::from_opt_time(t);
}
template <OptTime OhlcvBar::*F>
void set_time(PyObject* self, PyObject* v) {
    // The value is converted before the exclusive borrow is taken.
    OptTime t = py::to_opt_time(v);
    (*py::borrow_mut<OhlcvBarClass>(self)).*F = t;
}

Ref merge(PyObject* self, const Args& a) {
    auto me = py::borrow_mut<OhlcvBarClass>(self);
    OhlcvBar other = py::convert_arg(a.name(0), [&] { return py::extract<OhlcvBarClass>(a[0]); });
    // Returns a new bar from the merge rule, with neither input changed.
    return py::create<OhlcvBarClass>(merge_bar_rule(*me, other));
}

// Reads a copy of the bar, then builds a dict with one key per field.
Ref to_dict(PyObject* self) {
    OhlcvBar b = *py::borrow<OhlcvBarClass>(self);
    Ref d = py::check(PyDict_New());
    // py::check turns a failed insertion into an error.
    auto put = [&](const char* key, Ref v) { py::check(PyDict_SetItemString(d.get(), key, v.get())); };
    put("open_time", py::from_opt_time(b.open_time));
    put("close_time", py::from_opt_time(b.close_time));
    put("open", py::from_f64(b.open));
    put("high", py::from_f64(b.high));
    put("low", py::from_f64(b.low));
    put("close", py::from_f64(b.close));
    put("volume", py::from_f64(b.volume));
    return d;
}

// Reads each field as an attribute of obj, not as a key; every field must be present, and errors
// carry no parameter name.
Ref from_dict(PyObject*, const Args& a) {
    PyObject* obj = a[0];
    auto attr = [&](const char* name) { return py::check(PyObject_GetAttrString(obj, name)); };
    auto time = [&](const char* name) { return py::to_opt_time(attr(name).get()); };
    auto number = [&](const char* name) { return py::to_f64(attr(name).get()); };
    OhlcvBar bar;
    bar.open_time = time("open_time");
    bar.close_time = time("close_time");
    bar.open = number("open");
    bar.high = number("high");
    bar.low = number("low");
    bar.close = number("close");
    bar.volume = number("volume");
    return py::create<OhlcvBarClass>(bar);
}

Ref text(PyObject* self) { return py::from_str(ohlcv_bar_text(*py::borrow<OhlcvBarClass>(self))); }

}  // namespace

void OhlcvBarClass::define(py::ClassBuilder<OhlcvBarClass>& b) {
    b.constructor<bar_new>({"open_time", "close_time", "open", "high", "low", "close", "volume"}, 0,
                           "(open_time=None, close_time=None, open=None, high=None, low=None, close=None, volume=None)");
    b.property<get_time<&OhlcvBar::open_time>, set_time<&OhlcvBar::open_time>>("open_time");
    b.property<get_time<&OhlcvBar::close_time>, set_time<&OhlcvBar::close_time>>("close_time");
    py::f64_property<&OhlcvBar::open>(b, "open");
    py::f64_property<&OhlcvBar::high>(b, "high");
    py::f64_property<&OhlcvBar::low>(b, "low");
    py::f64_property<&OhlcvBar::close>(b, "close");
    py::f64_property<&OhlcvBar::volume>(b, "volume");
    b.method<merge>("merge", {"other"});
    b.method<py::no_args<to_dict>>("to_dict", {});
    b.static_method<from_dict>("from_dict", {"obj"});
    // str and repr give the same text.
    b.str<text>();
    b.repr<text>();
}

std::vector<OhlcvBar> extract_ohlcv_bar_list(PyObject* seq, const char* param) {
    // Each element must be an OhlcvBar object, and any failure is wrapped under param.
    return py::convert_arg(param, [&] { return py::vector_of<OhlcvBar>(seq, py::extract<OhlcvBarClass>); });
}

Ref ohlcv_bars_into_list(const std::vector<OhlcvBar>& bars) {
    // Each bar is copied into a new Python object.
    return py::list_of(bars.begin(), bars.end(), [](const OhlcvBar& b) { return py::create<OhlcvBarClass>(b); });
}

}  // namespace lumox
