/*
 * Exposes the shared bar store to Python as the class Ohlcv. Each function unpacks its Python
 * arguments, borrows the object's ArcOhlcv payload, works through the store's copying readers or a
 * single write call, and turns the result back into Python objects. slice, head and tail build a
 * new store from copied bars and give it this store's timeframe. copy and ref wrap another handle
 * on the same shared record, so a change made through one shows through the other. Changing
 * methods borrow the payload with borrow_mut and make each change inside one write call, so the
 * lock-free bar count is refreshed before the lock is released; define at the end binds every
 * function to its Python name.
 */
#include "core/ohlcv_py.h"

#include <algorithm>
#include <optional>

#include "core/bar_py.h"
#include "core/columns.h"
#include "core/resample.h"
#include "core/timeframe_py.h"
#include "py/convert.h"
#include "py/datetime.h"

namespace lumox {
namespace {

using py::Args;
using py::Ref;

// The handle is moved into the new Python object, so no extra count on the shared record is taken
// for it.
Ref wrap(ArcOhlcv store) { return py::create<OhlcvClass>(std::move(store)); }

// from_bars takes no timeframe, so the timeframe is set in a write afterwards; this runs before
// the store is handed to Python, so nothing sees the store without it.
Ref wrap(std::vector<OhlcvBar> bars, Timeframe tf) {
    ArcOhlcv store = ArcOhlcv::from_bars(std::move(bars));
    store.write([tf](Ohlcv& d) { d.timeframe = tf; });
    return wrap(std::move(store));
}

// An absent bar becomes Python None instead of an error; getitem, pop and shift rely on this.
Ref bar_or_none(const std::optional<OhlcvBar>& bar) {
    return bar ? py::create<OhlcvBarClass>(*bar) : py::none();
}

// Each element is converted on its own by from_opt_time or from_f64 into a new Python list.
Ref time_list(const std::vector<OptTime>& col) { return py::list_of(col.begin(), col.end(), py::from_opt_time); }
Ref float_list(const std::vector<double>& col) { return py::list_of(col.begin(), col.end(), py::from_f64); }

// ---- construction

Ref ohlcv_new(PyObject*, const Args&) { return wrap(ArcOhlcv()); }

// The whole bar list is converted before the store is made, and the argument's name is passed
// along with it.
Ref from_bars(PyObject*, const Args& a) { return wrap(ArcOhlcv::from_bars(extract_ohlcv_bar_list(a[0], a.name(0)))); }

// ---- access

size_t len(PyObject* self) { return py::borrow<OhlcvClass>(self)->len(); }

// The key must fit in an int32 and its conversion errors are reported under the name "index". get
// counts negative keys from the end, so store[-1] is the last bar; a key past either end gives
// None rather than IndexError.
Ref getitem(PyObject* self, PyObject* key) {
    auto store = py::borrow<OhlcvClass>(self);
    int32_t index = py::convert_arg("index", [&] { return py::to_i32(key); });
    return bar_or_none(store->get(index));
}

// Iteration through the sequence protocol: bar i, IndexError past the last one.
Ref sequence_item(PyObject* self, Py_ssize_t i) {
    // A negative i is never sent to the store and counts as out of range. Raising IndexError is
    // what ends a Python for loop that walks the sequence protocol, so iteration stops after the
    // last bar.
    std::optional<OhlcvBar> bar;
    if (i >= 0) bar = py::borrow<OhlcvClass>(self)->bar(static_cast<size_t>(i));
    if (!bar) py::raise(PyExc_IndexError, "Ohlcv index out of range");
    return py::create<OhlcvBarClass>(*bar);
}

// All bars are copied under one read, then turned into Python objects after the lock is released.
Ref get_bars(PyObject* self) { return ohlcv_bars_into_list(py::borrow<OhlcvClass>(self)->bars()); }

// Column is a pointer to an ArcOhlcv column reader, and define instantiates one getter per column.
// Each call copies that column under the store's read lock and builds the list afterwards, outside
// the lock.
template <std::vector<OptTime> (ArcOhlcv::*Column)() const>
Ref get_time_column(PyObject* self) {
    auto store = py::borrow<OhlcvClass>(self);
    return time_list(((*store).*Column)());
}
template <std::vector<double> (ArcOhlcv::*Column)() const>
Ref get_float_column(PyObject* self) {
    auto store = py::borrow<OhlcvClass>(self);
    return float_list(((*store).*Column)());
}

Ref get_timeframe(PyObject* self) { return py::create<TimeframeClass>(py::borrow<OhlcvClass>(self)->timeframe()); }

// A value that is not a Timeframe fails in extract before the store is touched. The change goes
// through write like every other change.
void set_timeframe(PyObject* self, PyObject* value) {
    Timeframe tf = py::extract<TimeframeClass>(value);
    py::borrow_mut<OhlcvClass>(self)->write([tf](Ohlcv& d) { d.timeframe = tf; });
}

// ---- new stores cut out of this one

// The Python error in flight as an internal failure with its text; the error becomes the cause.
[[noreturn]] void raise_as_runtime_error() {
    // PyErr_Fetch hands over owned references to the type, value and traceback, any of which may
    // be null. Normalizing first makes value an exception instance, so it can be used as a cause.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    Ref cause = Ref::steal(value);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    // The RuntimeError carries the str() of the original error as its message.
    Ref text = py::check(PyObject_Str(cause.get()));
    Ref error = py::check(PyObject_CallFunctionObjArgs(PyExc_RuntimeError, text.get(), nullptr));
    // PyException_SetCause steals its reference, so the Ref lets go of the cause instead of
    // dropping it. PyErr_SetObject does not steal, and error drops its own reference when the
    // throw unwinds.
    PyException_SetCause(error.get(), cause.release());
    PyErr_SetObject(PyExc_RuntimeError, error.get());
    // ErrorAlreadySet tells the binding layer that a Python error is already set and only needs to
    // be passed on.
    throw py::ErrorAlreadySet{};
}

Ref slice(PyObject* self, const Args& a) {
    auto store = py::borrow<OhlcvClass>(self);
    // Only a real Python slice object is accepted, and any other type fails as a downcast error
    // under the argument's name.
    PyObject* s = py::convert_arg(a.name(0), [&] {
        if (!PySlice_Check(a[0])) py::raise_downcast(a[0], "slice");
        return a[0];
    });
    Py_ssize_t start, stop, step;
    // The bounds' __index__ may run Python code that changes the store, so the count is read
    // after them.
    if (PySlice_Unpack(s, &start, &stop, &step) < 0) raise_as_runtime_error();
    // The bounds are clamped to the current length, and negative ones count from the end. For
    // example, slice(-2, None) on 5 bars gives start 3 and stop 5, and slice(1, 100) gives 1 and
    // 5.
    PySlice_AdjustIndices(static_cast<Py_ssize_t>(store->len()), &start, &stop, step);
    // The step is checked only after the bounds have been adjusted.
    if (step < 0) throw Error("Negative step is not supported");
    std::vector<OhlcvBar> bars = store->slice_bars(static_cast<size_t>(start), static_cast<size_t>(stop));
    // The new store gets the timeframe read in a separate read, after the bars were copied.
    return wrap(std::move(bars), store->timeframe());
}

Ref head(PyObject* self, const Args& a) {
    auto store = py::borrow<OhlcvClass>(self);
    // The count converts as an unsigned 64-bit value, so a negative count fails in the conversion.
    uint64_t count = py::convert_arg(a.name(0), [&] { return py::to_u64(a[0]); });
    std::vector<OhlcvBar> bars = store->slice_bars(0, count);
    return wrap(std::move(bars), store->timeframe());
}

Ref tail(PyObject* self, const Args& a) {
    auto store = py::borrow<OhlcvClass>(self);
    uint64_t count = py::convert_arg(a.name(0), [&] { return py::to_u64(a[0]); });
    // The length and the copy come from the same read, so they cannot disagree. n is capped at the
    // length: tail(10) on 3 bars copies all 3, and tail(0) copies none.
    std::vector<OhlcvBar> bars = store->read([count](const Ohlcv& d) {
        size_t n = std::min<uint64_t>(count, d.bars.size());
        return std::vector<OhlcvBar>(d.bars.end() - static_cast<std::ptrdiff_t>(n), d.bars.end());
    });
    return wrap(std::move(bars), store->timeframe());
}

// Copying the ArcOhlcv copies its shared pointer, so the new Python object shares the same record
// and lock as self.
Ref copy(PyObject* self) { return wrap(*py::borrow<OhlcvClass>(self)); }
Ref ref(PyObject* self) { return copy(self); }  // its own function: the methods' messages differ

// Both arguments are converted first, under their own names. What the new store holds, its
// timeframe included, is whatever lumox::resample builds.
Ref resample(PyObject* self, const Args& a) {
    auto store = py::borrow<OhlcvClass>(self);
    Timeframe tf = py::convert_arg(a.name(0), [&] { return py::extract<TimeframeClass>(a[0]); });
    bool align_utc = py::convert_arg(a.name(1), [&] { return py::to_bool(a[1]); });
    return wrap(lumox::resample(*store, tf, align_utc));
}

// ---- changes

Ref extend(PyObject* self, const Args& a) {
    auto store = py::borrow_mut<OhlcvClass>(self);
    ArcOhlcv other = py::convert_arg(a.name(0), [&] { return py::extract<OhlcvClass>(a[0]); });
    std::vector<OhlcvBar> bars = other.bars();  // complete before self is locked: other may be self's store
    // Because the copy was taken before the lock, x.extend(x) on 3 bars leaves 6 bars. The two
    // handles share one non-recursive lock, so reading other inside this write would deadlock.
    store->write([&](Ohlcv& d) { d.bars.insert(d.bars.end(), bars.begin(), bars.end()); });
    return py::none();
}

Ref push(PyObject* self, const Args& a) {
    auto store = py::borrow_mut<OhlcvClass>(self);
    // The bar is converted before the write, so a bad argument leaves the store unchanged.
    OhlcvBar bar = py::convert_arg(a.name(0), [&] { return py::extract<OhlcvBarClass>(a[0]); });
    store->write([&](Ohlcv& d) { d.bars.push_back(bar); });
    return py::none();
}

Ref push_many(PyObject* self, const Args& a) {
    auto store = py::borrow_mut<OhlcvClass>(self);
    // The whole list is converted before the lock is taken, so a bad element adds no bars at all.
    std::vector<OhlcvBar> bars = extract_ohlcv_bar_list(a[0], a.name(0));
    store->write([&](Ohlcv& d) { d.bars.insert(d.bars.end(), bars.begin(), bars.end()); });
    return py::none();
}

Ref pop(PyObject* self) {
    // The last bar is read and removed in one write, so no other writer can act between the two
    // steps. On an empty store it returns None.
    auto bar = py::borrow_mut<OhlcvClass>(self)->write([](Ohlcv& d) -> std::optional<OhlcvBar> {
        if (d.bars.empty()) return std::nullopt;
        OhlcvBar last = d.bars.back();
        d.bars.pop_back();
        return last;
    });
    return bar_or_none(bar);
}

Ref shift(PyObject* self) {
    // Removing the front element moves every remaining bar down, so each call takes time that
    // grows with the bar count.
    auto bar = py::borrow_mut<OhlcvClass>(self)->write([](Ohlcv& d) -> std::optional<OhlcvBar> {
        if (d.bars.empty()) return std::nullopt;
        OhlcvBar first = d.bars.front();
        d.bars.erase(d.bars.begin());
        return first;
    });
    return bar_or_none(bar);
}

Ref clear(PyObject* self) {
    // Only the bars are removed, and the timeframe stays as it is.
    py::borrow_mut<OhlcvClass>(self)->write([](Ohlcv& d) { d.bars.clear(); });
    return py::none();
}

Ref reverse(PyObject* self) {
    py::borrow_mut<OhlcvClass>(self)->write([](Ohlcv& d) { std::reverse(d.bars.begin(), d.bars.end()); });
    return py::none();
}

Ref sort(PyObject* self, const Args& a) {
    auto store = py::borrow_mut<OhlcvClass>(self);
    bool ascending = py::convert_arg(a.name(0), [&] { return py::to_bool(a[0]); });
    store->write([ascending](Ohlcv& d) {
        // std::sort is not stable, so bars with equal open times may change their order. The
        // descending case swaps the arguments to the same less-than.
        if (ascending)
            std::sort(d.bars.begin(), d.bars.end(), [](const OhlcvBar& x, const OhlcvBar& y) { return x.open_time < y.open_time; });
        else
            std::sort(d.bars.begin(), d.bars.end(), [](const OhlcvBar& x, const OhlcvBar& y) { return y.open_time < x.open_time; });
    });
    return py::none();
}

// ---- checks and tables

Ref sanity_check(PyObject* self) {
    // A present list means problems were found. The Python result is (True, []) when there are
    // none, and (False, texts) otherwise.
    std::optional<std::vector<std::string>> problems = py::borrow<OhlcvClass>(self)->sanity_check();
    const std::vector<std::string> none;
    const std::vector<std::string>& texts = problems ? *problems : none;
    Ref list = py::list_of(texts.begin(), texts.end(), [](const std::string& t) { return py::from_str(t); });
    // PyTuple_Pack takes its own references to both items, so the borrowed bool singletons and the
    // list Ref stay balanced.
    return py::check(PyTuple_Pack(2, problems ? Py_False : Py_True, list.get()));
}

// hasattr, then a second lookup for the value; nullopt when `df` has no such attribute.
// Only AttributeError counts as absence; every other lookup error is raised.
std::optional<Ref> attr_if_present(PyObject* df, const char* name) {
    Ref probe = Ref::steal(PyObject_GetAttrString(df, name));
    if (!probe) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::ErrorAlreadySet{};
        PyErr_Clear();
        return std::nullopt;
    }
    // The first result is dropped and the attribute is read a second time, so a property's getter
    // runs twice.
    probe = Ref();
    return py::check(PyObject_GetAttrString(df, name));
}

// A column attribute that is present and not None.
std::optional<Ref> column_value(std::optional<Ref> col) {
    // An attribute that exists but holds None is treated like one that is missing.
    if (col && col->get() == Py_None) return std::nullopt;
    return col;
}

std::optional<std::vector<double>> float_column(PyObject* df, const char* name) {
    std::optional<Ref> col = column_value(attr_if_present(df, name));
    if (!col) return std::nullopt;
    return py::f64_vector(col->get());
}

// The named time column, or the `time` column when `df` has no attribute of that name.
std::optional<std::vector<OptTime>> time_column(PyObject* df, const char* name) {
    std::optional<Ref> attr = attr_if_present(df, name);
    if (!attr) attr = attr_if_present(df, "time");
    std::optional<Ref> col = column_value(std::move(attr));
    if (!col) return std::nullopt;
    // A series that utc_series_times can read is used as a whole; anything else is converted
    // element by element with to_time.
    if (auto times = py::utc_series_times(col->get())) return times;
    return py::vector_of<OptTime>(col->get(), [](PyObject* o) { return OptTime(py::to_time(o)); });
}

// The columns are read in this order, and any lookup error other than AttributeError stops the
// call before a store is built. Absent columns go to zip_ohlcv_bars as nullopt.
Ref from_pandas(PyObject*, const Args& a) {
    PyObject* df = a[0];
    auto open = float_column(df, "open");
    auto high = float_column(df, "high");
    auto low = float_column(df, "low");
    auto close = float_column(df, "close");
    auto volume = float_column(df, "volume");
    auto open_time = time_column(df, "open_time");
    auto close_time = time_column(df, "close_time");
    return wrap(ArcOhlcv::from_bars(zip_ohlcv_bars(open_time, close_time, open, high, low, close, volume)));
}

Ref to_pandas(PyObject* self) {
    auto store = py::borrow<OhlcvClass>(self);  // held until pandas returns
    // The seven columns are copied in one read, so they all come from the same state of the store.
    OhlcvColumns cols = store->to_dict();
    Ref dict = py::check(PyDict_New());
    auto put = [&](const char* key, Ref list) { py::check(PyDict_SetItemString(dict.get(), key, list.get())); };
    // The insertion order of the keys sets the column order of the DataFrame, as the plain dict
    // preserves it.
    put("open_time", time_list(cols.open_time));
    put("close_time", time_list(cols.close_time));
    put("open", float_list(cols.open));
    put("high", float_list(cols.high));
    put("low", float_list(cols.low));
    put("close", float_list(cols.close));
    put("volume", float_list(cols.volume));
    // pandas is imported on each call, so without it only this method fails, with the import
    // error.
    Ref pandas = py::check(PyImport_ImportModule("pandas"));
    Ref frame = py::check(PyObject_GetAttrString(pandas.get(), "DataFrame"));
    return py::check(PyObject_CallFunctionObjArgs(frame.get(), dict.get(), nullptr));
}

}  // namespace

// sequence_item sits next to subscript so that iteration goes through bar(i), while store[key]
// goes through getitem.
void OhlcvClass::define(py::ClassBuilder<OhlcvClass>& b) {
    b.constructor<ohlcv_new>({}, 0, "()");
    b.static_method<from_bars>("from_bars", {"bars"});
    b.len<len>();
    b.subscript<getitem>();
    b.sequence_item<sequence_item>();
    b.getter<get_bars>("bars");
    b.getter<get_time_column<&ArcOhlcv::open_time>>("open_time");
    b.getter<get_time_column<&ArcOhlcv::close_time>>("close_time");
    b.getter<get_float_column<&ArcOhlcv::open>>("open");
    b.getter<get_float_column<&ArcOhlcv::high>>("high");
    b.getter<get_float_column<&ArcOhlcv::low>>("low");
    b.getter<get_float_column<&ArcOhlcv::close>>("close");
    b.getter<get_float_column<&ArcOhlcv::volume>>("volume");
    b.property<get_timeframe, set_timeframe>("timeframe");
    b.method<slice>("slice", {"slice"});
    b.method<head>("head", {"count"});
    b.method<tail>("tail", {"count"});
    b.method<py::no_args<copy>>("copy", {});
    b.method<py::no_args<ref>>("ref", {});
    b.method<extend>("extend", {"other"});
    b.method<push>("push", {"bar"});
    b.method<push_many>("push_many", {"bars"});
    b.method<py::no_args<pop>>("pop", {});
    b.method<py::no_args<shift>>("shift", {});
    b.method<py::no_args<clear>>("clear", {});
    b.method<py::no_args<reverse>>("reverse", {});
    b.method<sort>("sort", {"ascending"});
    b.method<py::no_args<sanity_check>>("sanity_check", {});
    b.method<resample>("resample", {"timeframe", "align_utc"});
    b.static_method<from_pandas>("from_pandas", {"df"});
    b.method<py::no_args<to_pandas>>("to_pandas", {});
}

}  // namespace lumox
