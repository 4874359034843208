// Events as bound method pointers: an object together with one of its member functions.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>
#include <type_traits>

namespace vcl {

class TObject;

// Type-erased form of any event: what streaming and the designer copy between properties.
// Code holds the member-function pointer's bytes; Thunk knows how to call it.
struct TMethod {
    void* Data = nullptr;
    alignas(void*) unsigned char Code[2 * sizeof(void*)] = {};
    void (*Thunk)() = nullptr;

    bool Assigned() const { return Thunk != nullptr; }
    bool operator==(const TMethod& O) const {
        return Data == O.Data && Thunk == O.Thunk && std::memcmp(Code, O.Code, sizeof Code) == 0;
    }
};

template <class Sig>
class TEvent;

// TEvent<void(TObject* Sender, int X)> OnFoo;  OnFoo = TEvent<...>(this, &TForm::Handler);
// if (OnFoo.Assigned()) OnFoo(this, 3);
template <class R, class... A>
class TEvent<R(A...)> : public TMethod {
public:
    TEvent() = default;
    TEvent(std::nullptr_t) {}

    // Obj may be of a class derived from the one that declares M.
    template <class D, class C>
    TEvent(D* Obj, R (C::*M)(A...)) {
        Bind(Obj, M);
    }

    template <class D, class C>
    void Bind(D* Obj, R (C::*M)(A...)) {
        static_assert(std::is_base_of_v<C, D>, "the object must be of the method's class");
        using MP = R (C::*)(A...);
        static_assert(sizeof(MP) <= sizeof(Code), "member pointer does not fit");
        Data = static_cast<C*>(Obj);
        std::memset(Code, 0, sizeof Code);
        std::memcpy(Code, &M, sizeof M);
        Thunk = reinterpret_cast<void (*)()>(&Call<C>);
    }

    void Clear() { *this = TEvent(); }

    // Calls the bound method; the caller checks Assigned() first.
    R operator()(A... Args) const {
        assert(Assigned() && "calling an unassigned event");
        using Fn = R (*)(const TMethod&, A...);
        return reinterpret_cast<Fn>(Thunk)(*this, std::forward<A>(Args)...);
    }

    // Rebuilds a typed event from its type-erased form (the caller vouches for the type).
    static TEvent FromMethod(const TMethod& M) {
        TEvent E;
        static_cast<TMethod&>(E) = M;
        return E;
    }

private:
    template <class C>
    static R Call(const TMethod& Self, A... Args) {
        using MP = R (C::*)(A...);
        MP M;
        std::memcpy(&M, Self.Code, sizeof M);
        return (static_cast<C*>(Self.Data)->*M)(std::forward<A>(Args)...);
    }
};

using TNotifyEvent = TEvent<void(TObject* Sender)>;

}  // namespace vcl
