/*
 * Exposes Ctx and CtxSkip to Python. Each method first borrows the Python object through
 * py::borrow or py::borrow_mut, then works on the Ctx cell, which keeps its own borrow count. A
 * PyCtx pairs the cell handle with a handle to the store, so the ohlcv getter and copy reach the
 * store without borrowing the cell. CtxSkip objects are plain values built by static constructors
 * and consumed by skip.
 */
#include "core/ctx_py.h"

#include "core/bar_py.h"
#include "core/ohlcv_py.h"
#include "core/sym_py.h"
#include "py/convert.h"
#include "py/datetime.h"

namespace lumox {
namespace {

using py::Args;
using py::Ref;

// ---- Ctx

Ref ctx_new(PyObject*, const Args& a) {
    std::optional<ArcOhlcv> store;
    // An argument is converted only when a.opt reports it; otherwise create supplies a new empty
    // store or the default Sym.
    if (a.opt(0)) store = py::convert_arg(a.name(0), [&] { return py::extract<OhlcvClass>(a[0]); });
    std::optional<Sym> sym;
    if (a.opt(1)) sym = py::convert_arg(a.name(1), [&] { return py::extract<SymClass>(a[1]); });
    auto [ctx, ohlcv] = Ctx::create(std::move(store), std::move(sym));
    return py::create<CtxClass>(PyCtx{std::move(ctx), std::move(ohlcv)});
}

Ref index_or_none(std::optional<uint64_t> index) { return index ? py::from_u64(*index) : py::none(); }

// Returns None once the cursor reaches the end, where iternext raises StopIteration instead; both
// keep doing so until reset, or a skip moves the cursor back.
Ref next(PyObject* self) { return index_or_none(py::borrow<CtxClass>(self)->ctx.advance()); }

Ref iternext(PyObject* self) {
    std::optional<uint64_t> index = py::borrow_mut<CtxClass>(self)->ctx.advance();
    if (!index) py::raise(PyExc_StopIteration, "No more items");
    return py::from_u64(*index);
}

Ref iter(PyObject* self) {
    py::borrow_mut<CtxClass>(self);  // taken and released: the checks of an exclusive borrow
    return Ref::borrow(self);
}

size_t len(PyObject* self) { return py::borrow<CtxClass>(self)->ctx.len(); }

Ref reset(PyObject* self) {
    py::borrow<CtxClass>(self)->ctx.reset();
    return py::none();
}

Ref skip(PyObject* self, const Args& a) {
    auto me = py::borrow_mut<CtxClass>(self);
    CtxSkip target = py::convert_arg(a.name(0), [&] { return py::extract<CtxSkipClass>(a[0]); });
    me->ctx.skip(target);
    return py::none();
}

Ref copy(PyObject* self) {
    auto me = py::borrow<CtxClass>(self);
    // The copy gets its own cell and cursor but keeps this object's store handle.
    return py::create<CtxClass>(PyCtx{me->ctx.copy(), me->ohlcv});
}

// Copying PyCtx copies the Ctx handle, which raises the cell's strong count, so the new object
// shares the cursor with this one, unlike copy.
Ref ref(PyObject* self) { return py::create<CtxClass>(*py::borrow<CtxClass>(self)); }

Ref bar_index(PyObject* self) { return py::from_u64(py::borrow<CtxClass>(self)->ctx.borrow()->bar_index); }

Ref is_initialized(PyObject* self) {
    return py::from_bool(py::borrow<CtxClass>(self)->ctx.borrow()->is_initialized);
}

Ref bar(PyObject* self) { return py::create<OhlcvBarClass>(py::borrow<CtxClass>(self)->ctx.current_bar()); }

Ref sym(PyObject* self) {
    // The Sym is copied within this full expression, so the cell's borrow ends before the Python
    // object is created.
    Sym copy = py::borrow<CtxClass>(self)->ctx.borrow()->sym;
    return py::create<SymClass>(std::move(copy));
}

// The getter wraps the store handle held beside the cell, without borrowing the cell.
Ref ohlcv(PyObject* self) { return py::create<OhlcvClass>(py::borrow<CtxClass>(self)->ohlcv); }

// ---- CtxSkip

Ref skip_of(CtxSkip s) { return py::create<CtxSkipClass>(s); }

Ref skip_end(PyObject*, const Args&) { return skip_of({CtxSkip::Tag::End}); }

template <CtxSkip::Tag T>
Ref skip_count(PyObject*, const Args& a) {
    uint64_t n = py::convert_arg(a.name(0), [&] { return py::to_u64(a[0]); });
    // T is Bars or BarIndex; both read only n.
    return skip_of({T, n});
}

template <CtxSkip::Tag T>
Ref skip_time(PyObject*, const Args& a) {
    Time t = py::convert_arg(a.name(0), [&] { return py::to_time(a[0]); });
    // n is left 0; the time tags read only t.
    return skip_of({T, 0, t});
}

}  // namespace

PyCtx extract_py_ctx(PyObject* o) { return py::extract<CtxClass>(o); }

void CtxClass::define(py::ClassBuilder<CtxClass>& b) {
    // Both arguments default to None, as the signature text states.
    b.constructor<ctx_new>({"ohlcv", "sym"}, 0, "(ohlcv=None, sym=None)");
    b.method<py::no_args<next>>("next", {});
    b.iternext<iternext>();
    b.iter<iter>();
    b.len<len>();
    b.method<py::no_args<reset>>("reset", {});
    b.method<skip>("skip", {"skip"});
    b.method<py::no_args<copy>>("copy", {});
    b.method<py::no_args<ref>>("ref", {});
    b.getter<bar_index>("bar_index");
    b.getter<is_initialized>("is_initialized");
    b.getter<bar>("bar");
    b.getter<sym>("sym");
    b.getter<ohlcv>("ohlcv");
}

void CtxSkipClass::define(py::ClassBuilder<CtxSkipClass>& b) {
    b.static_method<skip_end>("end", {});
    // Each static constructor fills only the fields its tag reads.
    b.static_method<skip_count<CtxSkip::Tag::Bars>>("bars", {"bars"});
    b.static_method<skip_count<CtxSkip::Tag::BarIndex>>("bar_index", {"bar_index"});
    b.static_method<skip_time<CtxSkip::Tag::OpenTimeEq>>("open_time_eq", {"open_time"});
    b.static_method<skip_time<CtxSkip::Tag::OpenTimeGeq>>("open_time_geq", {"open_time"});
}

}  // namespace lumox
