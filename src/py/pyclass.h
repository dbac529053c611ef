// The class frame: object layout, borrow flag, owner thread, type creation and member
// trampolines shared by every class of the library.
//
// A class is a traits struct:
//   struct FooClass {
//       using Payload = lumox::Foo;
//       static constexpr const char* name = "Foo";
//       static constexpr std::nullptr_t thread_path = nullptr;  // or "lumox_core::foo_py::PyFoo"
//       static void define(py::ClassBuilder<FooClass>& b);   // members
//   };
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "py/args.h"
#include "py/errors.h"

namespace py {

template <class P>
struct Object {
    PyObject_HEAD
    P payload;
    std::atomic<uintptr_t> borrow;
    std::thread::id owner;
};

constexpr uintptr_t kExclusive = std::numeric_limits<uintptr_t>::max();

template <class C>
using ObjectOf = Object<typename C::Payload>;

template <class C>
constexpr bool thread_bound = !std::is_same_v<std::remove_cv_t<decltype(C::thread_path)>, std::nullptr_t>;

// Raises "... is unsendable, but sent to another thread" off the owner thread.
void check_owner_thread(std::thread::id owner, const char* path);

// The type of class C once built.
template <class C>
inline PyTypeObject* type_cell = nullptr;

// Builds and keeps the type of class C; null with the initialisation error set on failure.
template <class C>
PyTypeObject* try_type_object();

template <class C>
[[gnu::noinline]] PyTypeObject* build_type_object() {
    if (PyTypeObject* t = try_type_object<C>()) return t;
    PyErr_Print();
    throw lumox::Error(std::string("failed to create type object for ") + C::name);
}

// The type of class C; when it cannot be built, prints the error and fails.
template <class C>
PyTypeObject* type_object() {
    if (PyTypeObject* t = type_cell<C>) [[likely]]
        return t;
    return build_type_object<C>();
}

template <class C>
bool is_instance(PyObject* o) {
    PyTypeObject* t = type_object<C>();
    return Py_TYPE(o) == t || PyType_IsSubtype(Py_TYPE(o), t);
}

// The instance check and, for a thread-bound class, the owner-thread check.
template <class C>
ObjectOf<C>* object_of(PyObject* o) {
    if (!is_instance<C>(o)) raise_downcast(o, C::name);
    auto* obj = reinterpret_cast<ObjectOf<C>*>(o);
    if constexpr (thread_bound<C>) check_owner_thread(obj->owner, C::thread_path);
    return obj;
}

// A borrow of an object's payload held for the guard's lifetime. A thread-bound object is only
// borrowed on its owner thread (object_of checks that first), so its flag needs no atomic
// read-modify-write; other objects take theirs with compare-and-set.
template <class C, bool Mut>
class Borrow {
    static constexpr auto relaxed = std::memory_order_relaxed;

public:
    explicit Borrow(ObjectOf<C>* o) : o_(o) {
        if constexpr (thread_bound<C>) {
            uintptr_t cur = o_->borrow.load(relaxed);
            if constexpr (Mut) {
                if (cur != 0) raise(PyExc_RuntimeError, "Already borrowed");
                o_->borrow.store(kExclusive, relaxed);
            } else {
                if (cur == kExclusive) raise(PyExc_RuntimeError, "Already mutably borrowed");
                o_->borrow.store(cur + 1, relaxed);
            }
        } else if constexpr (Mut) {
            uintptr_t expected = 0;
            if (!o_->borrow.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire))
                raise(PyExc_RuntimeError, "Already borrowed");
        } else {
            uintptr_t cur = o_->borrow.load(relaxed);
            do {
                if (cur == kExclusive) raise(PyExc_RuntimeError, "Already mutably borrowed");
            } while (!o_->borrow.compare_exchange_weak(cur, cur + 1, std::memory_order_acquire));
        }
    }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    ~Borrow() {
        if constexpr (Mut)
            o_->borrow.store(0, thread_bound<C> ? relaxed : std::memory_order_release);
        else if constexpr (thread_bound<C>)
            o_->borrow.store(o_->borrow.load(relaxed) - 1, relaxed);
        else
            o_->borrow.fetch_sub(1, std::memory_order_release);
    }

    using Ptr = std::conditional_t<Mut, typename C::Payload*, const typename C::Payload*>;
    Ptr operator->() const { return &o_->payload; }
    std::remove_pointer_t<Ptr>& operator*() const { return o_->payload; }

private:
    ObjectOf<C>* o_;
};

template <class C>
Borrow<C, false> borrow(PyObject* self) {
    return Borrow<C, false>(object_of<C>(self));
}
template <class C>
Borrow<C, true> borrow_mut(PyObject* self) {
    return Borrow<C, true>(object_of<C>(self));
}

// A copy of an argument's payload (new handles for handle payloads).
template <class C>
typename C::Payload extract(PyObject* o) {
    return *borrow<C>(o);
}

// Wraps a payload in a new object of class C owned by the current thread.
template <class C>
Ref create(typename C::Payload payload) {
    PyTypeObject* t = type_object<C>();
    PyObject* o = PyType_GenericAlloc(t, 0);  // the type's own slot refuses (refuse_alloc)
    if (!o) throw ErrorAlreadySet{};
    auto* obj = reinterpret_cast<ObjectOf<C>*>(o);
    new (&obj->payload) typename C::Payload(std::move(payload));
    new (&obj->borrow) std::atomic<uintptr_t>(0);
    new (&obj->owner) std::thread::id(std::this_thread::get_id());
    return Ref::steal(o);
}

void report_unsendable_drop(const char* path) noexcept;
void free_object(PyObject* o) noexcept;

template <class C>
void dealloc(PyObject* o) noexcept {
    auto* obj = reinterpret_cast<ObjectOf<C>*>(o);
    if constexpr (thread_bound<C>) {
        if (obj->owner != std::this_thread::get_id()) {
            report_unsendable_drop(C::thread_path);  // the payload stays allocated
            free_object(o);
            return;
        }
    }
    using P = typename C::Payload;
    obj->payload.~P();
    free_object(o);
}

// ---------------------------------------------------------------------------------------
// Member trampolines: C++ functions returning Ref, turned into C slots that catch.

using MethodFn = Ref (*)(PyObject* self, const Args& args);

template <auto Fn>
struct Method {
    static inline Signature sig;  // one per function: a function serves one callable
    static PyObject* call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
        return guarded([&] {
            PyObject* v[kMaxParams];
            parse_vector(sig, args, nargs, kwnames, v);
            return Fn(self, Args(sig, v));
        });
    }
    static PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
        return guarded([&] {
            PyObject* v[kMaxParams];
            parse_tuple(sig, args, kwargs, v);
            return Fn(nullptr, Args(sig, v));
        });
    }
};

// A method without parameters from a function of self alone.
template <Ref (*Fn)(PyObject*)>
Ref no_args(PyObject* self, const Args&) {
    return Fn(self);
}

template <auto Get>
PyObject* getter_slot(PyObject* self, void*) noexcept {
    return guarded([&] { return Get(self); });
}

template <auto Set>
int setter_slot(PyObject* self, PyObject* value, void* name) noexcept {
    if (!value) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    return guarded_int([&] {
        convert_arg(static_cast<const char*>(name), [&] { Set(self, value); });
        return 0;
    });
}

template <auto Fn>
PyObject* unary_slot(PyObject* self) noexcept {
    return guarded([&] { return Fn(self); });
}

template <auto Fn>
Py_ssize_t len_slot(PyObject* self) noexcept {
    try {
        return static_cast<Py_ssize_t>(Fn(self));
    } catch (...) {
        set_error_from_exception();
        return -1;
    }
}

template <auto Fn>
PyObject* binary_slot(PyObject* self, PyObject* arg) noexcept {
    return guarded([&] { return Fn(self, arg); });
}

template <auto Fn>
PyObject* richcompare_slot(PyObject* self, PyObject* other, int op) noexcept {
    return guarded([&] { return Fn(self, other, op); });
}

template <auto Fn>
PyObject* item_slot(PyObject* self, Py_ssize_t i) noexcept {
    return guarded([&] { return Fn(self, i); });
}

// The signature of a callable; the trampolines parse into a fixed array of kMaxParams values.
inline Signature make_signature(std::string display, std::vector<std::string> params, size_t required) {
    if (params.size() > kMaxParams)
        throw lumox::Error(display + " has more than " + std::to_string(kMaxParams) + " parameters");
    return {std::move(display), std::move(params), required};
}

// Gives Fn's trampoline its signature. The trampoline has one signature, so a function
// registered under a second name is refused instead of taking over the first one's messages.
template <MethodFn Fn>
void set_signature(std::string display, std::vector<std::string> params, size_t required) {
    Signature& sig = Method<Fn>::sig;
    if (!sig.display.empty() && sig.display != display)
        throw lumox::Error(display + " is registered with the function of " + sig.display);
    sig = make_signature(std::move(display), std::move(params), required);
}

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) noexcept;
// The allocation slot of every class. Objects are made by `create` alone: a `__new__` replaced
// from Python that calls object.__new__ would otherwise yield an object without a payload.
PyObject* refuse_alloc(PyTypeObject* type, Py_ssize_t) noexcept;

// Collects the members of one class; its storage lives as long as the process.
template <class C>
class ClassBuilder {
public:
    // Class text signature "(...)" and constructor; without one the class cannot be called.
    template <MethodFn Fn>
    void constructor(std::vector<std::string> params, size_t required, const char* text_signature) {
        set_signature<Fn>(std::string(C::name) + ".__new__()", std::move(params), required);
        text_signature_ = text_signature;
        slots_.push_back({Py_tp_new, reinterpret_cast<void*>(&Method<Fn>::construct)});
        has_new_ = true;
    }

    template <MethodFn Fn>
    void method(const char* name, std::vector<std::string> params) {
        add_method<Fn>(name, params, params.size(), params, METH_FASTCALL | METH_KEYWORDS, "$self");
    }
    // A method whose parameters after the first `required` may be omitted; `shown` writes each
    // parameter as the text signature gives it ("name=None", "name=...").
    template <MethodFn Fn>
    void method(const char* name, std::vector<std::string> params, size_t required,
                const std::vector<std::string>& shown) {
        add_method<Fn>(name, std::move(params), required, shown, METH_FASTCALL | METH_KEYWORDS, "$self");
    }
    template <MethodFn Fn>
    void static_method(const char* name, std::vector<std::string> params) {
        add_method<Fn>(name, params, params.size(), params, METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "");
    }

    // A read-only attribute; `doc` is its property doc (most getters carry none).
    template <Ref (*Get)(PyObject*)>
    void getter(const char* name, const char* doc = nullptr) {
        getset_.push_back({name, &getter_slot<Get>, nullptr, doc, nullptr});
    }
    template <Ref (*Get)(PyObject*), void (*Set)(PyObject*, PyObject*)>
    void property(const char* name) {
        getset_.push_back({name, &getter_slot<Get>, &setter_slot<Set>, nullptr, const_cast<char*>(name)});
    }

    template <Ref (*Fn)(PyObject*)>
    void str() { slots_.push_back({Py_tp_str, reinterpret_cast<void*>(&unary_slot<Fn>)}); }
    template <Ref (*Fn)(PyObject*)>
    void repr() { slots_.push_back({Py_tp_repr, reinterpret_cast<void*>(&unary_slot<Fn>)}); }
    template <Ref (*Fn)(PyObject*)>
    void iter() { slots_.push_back({Py_tp_iter, reinterpret_cast<void*>(&unary_slot<Fn>)}); }
    template <Ref (*Fn)(PyObject*)>
    void iternext() { slots_.push_back({Py_tp_iternext, reinterpret_cast<void*>(&unary_slot<Fn>)}); }
    template <size_t (*Fn)(PyObject*)>
    void len() {
        slots_.push_back({Py_mp_length, reinterpret_cast<void*>(&len_slot<Fn>)});
        slots_.push_back({Py_sq_length, reinterpret_cast<void*>(&len_slot<Fn>)});
    }
    // ==, != and the orderings: Fn(self, other, op) returns a result or NotImplemented. A class
    // with a comparison and no hash is unhashable.
    template <Ref (*Fn)(PyObject*, PyObject*, int)>
    void richcompare() { slots_.push_back({Py_tp_richcompare, reinterpret_cast<void*>(&richcompare_slot<Fn>)}); }
    // int(obj)
    template <Ref (*Fn)(PyObject*)>
    void to_int() { slots_.push_back({Py_nb_int, reinterpret_cast<void*>(&unary_slot<Fn>)}); }
    // A class attribute made once, right after the type (make may create objects of the class).
    template <Ref (*Make)()>
    void class_attribute(const char* name) { class_attributes_.push_back({name, Make}); }
    // obj[key] (mapping protocol)
    template <Ref (*Fn)(PyObject*, PyObject*)>
    void subscript() { slots_.push_back({Py_mp_subscript, reinterpret_cast<void*>(&binary_slot<Fn>)}); }
    // Sequence item, used by the interpreter's iteration and membership protocols.
    template <Ref (*Fn)(PyObject*, Py_ssize_t)>
    void sequence_item() { slots_.push_back({Py_sq_item, reinterpret_cast<void*>(&item_slot<Fn>)}); }

    PyTypeObject* build() {
        methods_.push_back({nullptr, nullptr, 0, nullptr});
        getset_.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
        full_name_ = std::string("builtins.") + C::name;
        if (text_signature_) {
            doc_ = std::string(C::name) + text_signature_ + "\n--\n\n";
            slots_.push_back({Py_tp_doc, const_cast<char*>(doc_.c_str())});
        }
        if (!has_new_) slots_.push_back({Py_tp_new, reinterpret_cast<void*>(&no_constructor)});
        slots_.push_back({Py_tp_alloc, reinterpret_cast<void*>(&refuse_alloc)});
        slots_.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<C>)});
        slots_.push_back({Py_tp_free, reinterpret_cast<void*>(&PyObject_Free)});
        if (methods_.size() > 1) slots_.push_back({Py_tp_methods, methods_.data()});
        if (getset_.size() > 1) slots_.push_back({Py_tp_getset, getset_.data()});
        slots_.push_back({0, nullptr});
        spec_ = {full_name_.c_str(), static_cast<int>(sizeof(ObjectOf<C>)), 0, Py_TPFLAGS_DEFAULT, slots_.data()};
        return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec_));
    }

    // Sets the class attributes on the built type; throws on failure.
    void add_class_attributes(PyTypeObject* type) const {
        for (const auto& [name, make] : class_attributes_)
            check(PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name, make().get()));
    }

private:
    template <MethodFn Fn>
    void add_method(const char* name, std::vector<std::string> params, size_t required,
                    const std::vector<std::string>& shown, int flags, const char* self) {
        set_signature<Fn>(std::string(C::name) + "." + name + "()", std::move(params), required);
        const std::string& doc = docs_.emplace_back(signature_doc(name, self, shown));
        methods_.push_back({name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Method<Fn>::call)),
                            flags, doc.c_str()});
    }

    std::vector<PyType_Slot> slots_;
    std::vector<PyMethodDef> methods_;
    std::vector<PyGetSetDef> getset_;
    std::deque<std::string> docs_;
    std::vector<std::pair<const char*, Ref (*)()>> class_attributes_;
    std::string full_name_, doc_;
    const char* text_signature_ = nullptr;
    bool has_new_ = false;
    PyType_Spec spec_{};
};

template <class C>
PyTypeObject* try_type_object() {
    PyTypeObject*& type = type_cell<C>;
    if (type) return type;
    PyTypeObject* t = nullptr;
    try {
        auto* builder = new ClassBuilder<C>();  // kept: the type refers to its tables
        C::define(*builder);
        t = builder->build();
        if (t) {
            type = t;  // the class attributes are objects of this type
            try {
                builder->add_class_attributes(t);
            } catch (...) {
                type = nullptr;
                Py_CLEAR(t);
                throw;
            }
        }
    } catch (...) {
        set_error_from_exception();
    }
    if (!t) {
        PyObject *et, *ev, *tb;
        PyErr_Fetch(&et, &ev, &tb);
        PyErr_NormalizeException(&et, &ev, &tb);
        PyErr_Format(PyExc_RuntimeError, "An error occurred while initializing class %s", C::name);
        PyObject *nt, *nv, *ntb;
        PyErr_Fetch(&nt, &nv, &ntb);
        PyErr_NormalizeException(&nt, &nv, &ntb);
        if (ev) PyException_SetCause(nv, ev);
        Py_XDECREF(et);
        Py_XDECREF(tb);
        PyErr_Restore(nt, nv, ntb);
        return nullptr;
    }
    type = t;
    return type;
}

}  // namespace py
