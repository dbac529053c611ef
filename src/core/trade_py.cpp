/*
 * Binds TradeEvent, Trade and TradeDirection to Python classes. Getters copy a field out of the
 * borrowed payload and convert it, turning optional strings and absent events into None. to_dict
 * on either class builds plain dicts, and a trade nests its entry and exit as dicts.
 * TradeDirection provides Long and Short as class attributes, converts to the integers 1 and -1,
 * and tests equal to those integers. trades_into_list puts Trade records into a Python list.
 */
#include "core/trade_py.h"

#include "py/convert.h"

namespace lumox {
namespace {

using py::Ref;

// ---- TradeEvent

template <class T, T TradeEvent::*F, Ref (*Conv)(T)>
Ref event_field(PyObject* self) {
    // The member pointer F picks the field and Conv turns its type into a Python object, so one
    // template serves all five TradeEvent getters.
    return Conv((*py::borrow<TradeEventClass>(self)).*F);
}

Ref opt_text(std::optional<std::string> s) { return py::from_opt_str(s); }

Ref event_dict(const TradeEvent& e) {
    Ref d = py::check(PyDict_New());
    // PyDict_SetItemString does not steal the value, so the dict takes its own reference and v
    // releases the caller's.
    auto put = [&](const char* key, Ref v) { py::check(PyDict_SetItemString(d.get(), key, v.get())); };
    put("id", py::from_opt_str(e.id));
    put("order_bar_index", py::from_u64(e.order_bar_index));
    put("fill_bar_index", py::from_u64(e.fill_bar_index));
    put("price", py::from_f64(e.price));
    put("comment", py::from_opt_str(e.comment));
    return d;
}

Ref event_to_dict(PyObject* self) { return event_dict(*py::borrow<TradeEventClass>(self)); }

// ---- Trade

Ref event_object(const std::optional<TradeEvent>& e) { return e ? py::create<TradeEventClass>(*e) : py::none(); }

Ref size(PyObject* self) { return py::from_f64(py::borrow<TradeClass>(self)->size); }
Ref pnl(PyObject* self) { return py::from_f64(py::borrow<TradeClass>(self)->pnl); }
Ref entry(PyObject* self) {
    // The stored optional event is copied before event_object builds the Python value.
    std::optional<TradeEvent> e = py::borrow<TradeClass>(self)->entry;
    return event_object(e);
}
Ref exit(PyObject* self) {
    std::optional<TradeEvent> e = py::borrow<TradeClass>(self)->exit;
    return event_object(e);
}
Ref direction(PyObject* self) {
    // Comes from the sign of size, so a NaN size reports Short.
    TradeDirection d = py::borrow<TradeClass>(self)->direction();
    return py::create<TradeDirectionClass>(d);
}
Ref is_active(PyObject* self) { return py::from_bool(py::borrow<TradeClass>(self)->is_active()); }
Ref is_closed(PyObject* self) { return py::from_bool(py::borrow<TradeClass>(self)->is_closed()); }

Ref trade_to_dict(PyObject* self) {
    Trade t = *py::borrow<TradeClass>(self);
    Ref d = py::check(PyDict_New());
    auto put = [&](const char* key, Ref v) { py::check(PyDict_SetItemString(d.get(), key, v.get())); };
    put("size", py::from_f64(t.size));
    put("pnl", py::from_f64(t.pnl));
    // Nested events are dicts rather than TradeEvent objects, unlike the entry and exit getters.
    put("entry", t.entry ? event_dict(*t.entry) : py::none());
    put("exit", t.exit ? event_dict(*t.exit) : py::none());
    return d;
}

// Attached as the docstring of the size getter.
constexpr const char* kSizeDoc =
    "the direction and the number of contracts traded in the closed trade. If the value is > 0, the market "
    "position was long. If the value is < 0, the market position was short.";

// ---- TradeDirection

template <TradeDirection D>
Ref make_direction() {
    return py::create<TradeDirectionClass>(D);
}

Ref direction_text(PyObject* self) { return py::from_str(trade_direction_text(*py::borrow<TradeDirectionClass>(self))); }

// The enum's underlying value: 1 for Long, -1 for Short.
Ref direction_int(PyObject* self) { return py::from_i64(static_cast<int8_t>(*py::borrow<TradeDirectionClass>(self))); }

Ref not_implemented() { return Ref::borrow(Py_NotImplemented); }

// == and != with another direction or an integer (through its index conversion); everything
// else is declined, so the interpreter falls back to identity or raises for an ordering.
Ref direction_compare(PyObject* self, PyObject* other, int op) {
    if (op != Py_EQ && op != Py_NE) return not_implemented();
    int64_t mine = static_cast<int8_t>(*py::borrow<TradeDirectionClass>(self));
    int64_t theirs;
    if (py::is_instance<TradeDirectionClass>(other)) {
        theirs = static_cast<int8_t>(py::extract<TradeDirectionClass>(other));
    } else {
        try {
            // Anything else goes through py::to_i64. On failure the Python error is cleared and
            // the comparison declined, so TradeDirection.Long == "x" gives False instead of
            // raising.
            theirs = py::to_i64(other);
        } catch (const py::ErrorAlreadySet&) {
            PyErr_Clear();
            return not_implemented();
        }
    }
    // For != the equality result is flipped: Short != -1 compares -1 with -1, finds them equal,
    // and returns False.
    return py::from_bool((mine == theirs) == (op == Py_EQ));
}

}  // namespace

void TradeEventClass::define(py::ClassBuilder<TradeEventClass>& b) {
    b.getter<event_field<std::optional<std::string>, &TradeEvent::id, opt_text>>("id");
    b.getter<event_field<uint64_t, &TradeEvent::order_bar_index, py::from_u64>>("order_bar_index");
    b.getter<event_field<uint64_t, &TradeEvent::fill_bar_index, py::from_u64>>("fill_bar_index");
    b.getter<event_field<double, &TradeEvent::price, py::from_f64>>("price");
    b.getter<event_field<std::optional<std::string>, &TradeEvent::comment, opt_text>>("comment");
    b.method<py::no_args<event_to_dict>>("to_dict", {});
}

void TradeClass::define(py::ClassBuilder<TradeClass>& b) {
    b.getter<size>("size", kSizeDoc);
    b.getter<entry>("entry");
    b.getter<exit>("exit");
    b.getter<pnl>("pnl");
    b.getter<direction>("direction");
    b.getter<is_active>("is_active");
    b.getter<is_closed>("is_closed");
    b.method<py::no_args<trade_to_dict>>("to_dict", {});
}

// str and repr share the text "TradeDirection.Long" or "TradeDirection.Short".
void TradeDirectionClass::define(py::ClassBuilder<TradeDirectionClass>& b) {
    b.class_attribute<make_direction<TradeDirection::Long>>("Long");
    b.class_attribute<make_direction<TradeDirection::Short>>("Short");
    b.str<direction_text>();
    b.repr<direction_text>();
    b.to_int<direction_int>();
    b.richcompare<direction_compare>();
}

Ref trades_into_list(const std::vector<Trade>& first, const std::vector<Trade>& more) {
    // Allocated at its final length with one slot per record. PyList_SetItem steals the reference
    // that release() hands over, so the list alone owns each new object.
    Ref list = py::check(PyList_New(static_cast<Py_ssize_t>(first.size() + more.size())));
    Py_ssize_t i = 0;
    // Indices run on across both vectors: with 2 records in first and 3 in more, the records of
    // more fill slots 2 to 4.
    for (const auto* part : {&first, &more})
        for (const Trade& t : *part) PyList_SetItem(list.get(), i++, py::create<TradeClass>(t).release());
    return list;
}

}  // namespace lumox
