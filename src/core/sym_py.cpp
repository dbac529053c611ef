/*
 * Binds SymKind and Sym to Python. SymKind gets a static constructor per built-in tag, plus
 * from_str and Other, and both its str and repr show the display text. Sym gets a no-argument
 * constructor and one property per field: optional texts map to None or str, and doubles go
 * through f64_property. It also gets a kind property holding SymKind values, to_dict, from_dict,
 * and the four presets.
 */
#include "core/sym_py.h"

#include "py/convert.h"
#include "py/fields.h"

namespace lumox {
namespace {

using py::Args;
using py::Ref;

// ---- SymKind

template <SymKind::Tag T>
Ref make_kind(PyObject*, const Args&) {
    // Built-in tags carry an empty other text.
    return py::create<SymKindClass>({T, {}});
}

Ref kind_from_str(PyObject*, const Args& a) {
    std::string text = py::convert_arg(a.name(0), [&] { return py::to_str(a[0]); });
    // from_str maps known names to their tags and anything else to Other; kind_other below makes
    // Other even from a built-in name such as "stock".
    return py::create<SymKindClass>(SymKind::from_str(text));
}

Ref kind_other(PyObject*, const Args& a) {
    std::string text = py::convert_arg(a.name(0), [&] { return py::to_str(a[0]); });
    return py::create<SymKindClass>({SymKind::Tag::Other, std::move(text)});
}

// Serves as both str and repr, so a Crypto kind prints as "crypto".
Ref kind_text(PyObject* self) { return py::from_str(py::borrow<SymKindClass>(self)->display()); }

// ---- Sym

Ref sym_new(PyObject*, const Args&) { return py::create<SymClass>(Sym()); }

template <OptStr Sym::*F>
Ref get_text(PyObject* self) {
    return py::from_opt_str((*py::borrow<SymClass>(self)).*F);
}
template <OptStr Sym::*F>
void set_text(PyObject* self, PyObject* v) {
    OptStr text = py::to_opt_str(v);
    (*py::borrow_mut<SymClass>(self)).*F = std::move(text);
}

Ref get_kind(PyObject* self) { return py::create<SymKindClass>(py::borrow<SymClass>(self)->kind); }
void set_kind(PyObject* self, PyObject* v) {
    // The value is extracted before the mutable borrow, so anything that is not a SymKind leaves
    // the Sym unchanged.
    SymKind kind = py::extract<SymKindClass>(v);
    py::borrow_mut<SymClass>(self)->kind = std::move(kind);
}

Ref to_dict(PyObject* self) {
    // The Sym is copied into a local, so the borrow ends with this statement, before any dict
    // calls.
    Sym s = *py::borrow<SymClass>(self);
    Ref d = py::check(PyDict_New());
    auto put = [&](const char* key, Ref v) { py::check(PyDict_SetItemString(d.get(), key, v.get())); };
    put("id", py::from_opt_str(s.id));
    put("ticker_id", py::from_opt_str(s.ticker_id));
    // The kind goes in as its display text, "crypto" or the Other text, not as a SymKind object.
    put("kind", py::from_str(s.kind.display()));
    put("min_tick", py::from_f64(s.min_tick));
    put("min_qty", py::from_f64(s.min_qty));
    put("prefix", py::from_opt_str(s.prefix));
    put("currency", py::from_opt_str(s.currency));
    put("base_currency", py::from_opt_str(s.base_currency));
    put("ticker", py::from_opt_str(s.ticker));
    put("country", py::from_opt_str(s.country));
    put("price_scale", py::from_f64(s.price_scale));
    put("point_value", py::from_f64(s.point_value));
    put("metadata", py::from_opt_str(s.metadata));
    return d;
}

// The parameter accepts any object; only a Sym converts, and the error carries no prefix.
Ref from_dict(PyObject*, const Args& a) { return py::create<SymClass>(py::extract<SymClass>(a[0])); }

template <Sym (*Preset)()>
Ref preset(PyObject*, const Args&) {
    return py::create<SymClass>(Preset());
}

Ref sym_text(PyObject* self) { return py::from_str(py::borrow<SymClass>(self)->text()); }

}  // namespace

void SymKindClass::define(py::ClassBuilder<SymKindClass>& b) {
    b.static_method<kind_from_str>("from_str", {"kind"});
    b.static_method<make_kind<SymKind::Tag::Stock>>("Stock", {});
    b.static_method<make_kind<SymKind::Tag::Future>>("Future", {});
    b.static_method<make_kind<SymKind::Tag::Option>>("Option", {});
    b.static_method<make_kind<SymKind::Tag::Forex>>("Forex", {});
    b.static_method<make_kind<SymKind::Tag::Crypto>>("Crypto", {});
    b.static_method<make_kind<SymKind::Tag::Unknown>>("Unknown", {});
    b.static_method<kind_other>("Other", {"kind"});
    b.str<kind_text>();
    b.repr<kind_text>();
}

void SymClass::define(py::ClassBuilder<SymClass>& b) {
    // The constructor takes no arguments; fields start at their defaults (NaN doubles, absent
    // texts, Unknown kind).
    b.constructor<sym_new>({}, 0, "()");
    b.property<get_text<&Sym::id>, set_text<&Sym::id>>("id");
    b.property<get_text<&Sym::ticker_id>, set_text<&Sym::ticker_id>>("ticker_id");
    b.property<get_kind, set_kind>("kind");
    py::f64_property<&Sym::min_tick>(b, "min_tick");
    py::f64_property<&Sym::min_qty>(b, "min_qty");
    b.property<get_text<&Sym::prefix>, set_text<&Sym::prefix>>("prefix");
    b.property<get_text<&Sym::currency>, set_text<&Sym::currency>>("currency");
    b.property<get_text<&Sym::base_currency>, set_text<&Sym::base_currency>>("base_currency");
    b.property<get_text<&Sym::ticker>, set_text<&Sym::ticker>>("ticker");
    b.property<get_text<&Sym::country>, set_text<&Sym::country>>("country");
    py::f64_property<&Sym::price_scale>(b, "price_scale");
    py::f64_property<&Sym::point_value>(b, "point_value");
    b.property<get_text<&Sym::metadata>, set_text<&Sym::metadata>>("metadata");
    b.method<py::no_args<to_dict>>("to_dict", {});
    b.static_method<from_dict>("from_dict", {"dict"});
    b.static_method<preset<&Sym::btc_usd>>("BTC_USD", {});
    b.static_method<preset<&Sym::eth_usd>>("ETH_USD", {});
    b.static_method<preset<&Sym::sol_usd>>("SOL_USD", {});
    b.static_method<preset<&Sym::doge_usd>>("DOGE_USD", {});
    b.str<sym_text>();
    b.repr<sym_text>();
}

}  // namespace lumox
