// Object model of the class library: TObject with its class information, TPersistent,
// TComponent (ownership, names, free notification) and the property proxy that lets a
// published property read like a field while its setter runs on assignment.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "vcl/events.h"
#include "vcl/sets.h"
#include "vcl/sysutils.h"

namespace vcl {

class TMetaClass;
class TComponent;

// Inside the body of a class derived from TObject: the class's own metaclass accessors, so
// that ClassName() and the published properties are this class's. The source file defines
// them with VCL_CLASS_BEGIN ... VCL_CLASS_END (typinfo.h). Leaves the access at public.
#define VCL_DECLARE_CLASS(C)                       \
public:                                            \
    static const ::vcl::TMetaClass* StaticClass(); \
    const ::vcl::TMetaClass* ClassType() const override { return StaticClass(); }

// A statement that makes a guard on the stack the head of a static list. Its destructor takes it
// off again, which GCC's -Wdangling-pointer cannot see, so the warning is off for the statement.
#if defined(__GNUC__) && !defined(__clang__)
#define VCL_LIST_HEAD_OF_LOCALS(Statement)                             \
    _Pragma("GCC diagnostic push")                                     \
    _Pragma("GCC diagnostic ignored \"-Wdangling-pointer\"") Statement \
    _Pragma("GCC diagnostic pop")
#else
#define VCL_LIST_HEAD_OF_LOCALS(Statement) Statement
#endif

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject();

    static const TMetaClass* StaticClass();
    virtual const TMetaClass* ClassType() const { return StaticClass(); }
    AnsiString ClassName() const;
    bool InheritsFrom(const TMetaClass* C) const;

    // Class test, the class library's `is`.
    template <class T>
    bool Is() const {
        return dynamic_cast<const T*>(this) != nullptr;
    }
};

// Checked down-cast, the class library's `as`: raises EInvalidCast when Obj is not a T.
// A null Obj gives null.
template <class T, class U>
T* As(U* Obj) {
    if (!Obj) return nullptr;
    if (T* R = dynamic_cast<T*>(Obj)) return R;
    throw EInvalidCast("Invalid class typecast");
}

class TPersistent : public TObject {
public:
    static const TMetaClass* StaticClass();
    const TMetaClass* ClassType() const override { return StaticClass(); }
    // Copies Source's content; raises EConvertError when the classes cannot be assigned.
    virtual void Assign(TPersistent* Source);
};

enum TComponentStateItem : std::uint8_t {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
};
using TComponentState = TSet<TComponentStateItem, std::uint16_t>;

enum TOperation : std::uint8_t { opInsert, opRemove };

// A published property with a getter and a setter of its owner class. It reads and assigns
// like a field: `Tree->RootText = "Root"; AnsiString S = Tree->RootText;`. Getter is a const
// member function of C (or of a base of C) returning T or a reference to it; Setter a member
// function taking T by value or by const reference.
template <class T, class C, auto Getter, auto Setter>
class TProperty {
public:
    explicit TProperty(C* Owner) : FOwner(Owner) {}
    TProperty(const TProperty&) = delete;
    TProperty& operator=(const TProperty& O) { return *this = O(); }

    using ValueType = T;
    T operator()() const { return (FOwner->*Getter)(); }
    operator T() const { return (FOwner->*Getter)(); }
    TProperty& operator=(T V) {
        (FOwner->*Setter)(std::move(V));
        return *this;
    }
    template <class U = T, class = std::enable_if_t<std::is_pointer_v<U>>>
    U operator->() const {
        return (FOwner->*Getter)();
    }
    friend bool operator==(const TProperty& P, const T& V) { return P() == V; }

private:
    C* FOwner;
};

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    static const TMetaClass* StaticClass();
    const TMetaClass* ClassType() const override { return StaticClass(); }

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const;  // EListError outside 0..ComponentCount-1
    TComponent* FindComponent(const AnsiString& AName) const;  // case-insensitive; null if none
    TComponentState ComponentState() const { return FComponentState; }

    // Makes this component AComponent's owner, taking it from its former owner; it keeps its
    // name, which must be unique here (EComponentError otherwise). A component cannot own
    // itself or one of its owners (EInvalidOperation).
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    // Asks to be told (Notification with opRemove) when AComponent is destroyed. Either side's
    // destruction ends the link, so neither is ever told about an object already gone.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // Design mode and loading are set by the designer and by form-file reading.
    void SetDesigning(bool Value, bool SetChildren = true);
    virtual void Loaded();
    void BeginLoading() { FComponentState << csLoading; }
    void EndLoading();
    // Leaves the loading state without Loaded: a read that failed.
    void CancelLoading() { FComponentState >> csLoading; }

    AnsiString GetName() const { return FName; }
    // An empty name or a valid identifier that no sibling carries (compared case-insensitively);
    // anything else raises EComponentError naming the offending name.
    virtual void SetName(AnsiString NewName);

    TProperty<AnsiString, TComponent, &TComponent::GetName, &TComponent::SetName> Name{this};
    std::intptr_t Tag = 0;

protected:
    // Told when a component is inserted into or removed from this owner, and when a component
    // this one asked FreeNotification of is destroyed. Overrides drop their references to
    // AComponent on opRemove and then call the inherited Notification.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Marks the component and its owned components as being destroyed (csDestroying).
    void Destroying();
    // Destroys the owned components, last inserted first. ~TComponent does both, but only after
    // the derived destructors have run: a class whose owned components still use it while they
    // are destroyed (a form whose controls it parents), or that wants csDestroying seen during
    // its own destructor, calls them at the start of that destructor.
    void DestroyComponents();
    // Empties every TComponentGuard that holds this component. ~TComponent does it too; a class
    // whose destructor raises events calls it first, so that no handler finds the guard set.
    void ForgetGuards();
    // Tells every component that asked FreeNotification of this one that it is going. ~TComponent
    // does it too; a class whose partners must still find its own members then calls it from
    // its destructor, before they go.
    void SendFreeNotifications();

private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void ValidateRename(TComponent* AComponent, const AnsiString& CurName, const AnsiString& NewName) const;

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    AnsiString FName;
    TComponentState FComponentState;
};

// A component held without owning it, forgotten when it is destroyed: what code keeps across
// a call that may destroy the component (an application's event handler, say).
//
//     TComponentGuard Held(DataSet);
//     Fire_Action(...);               // the handler may free DataSet
//     if (Held) DataSet->EnableControls();
//
// Guards are few and short-lived: they sit in one list that a destroyed component walks.
class TComponentGuard {
public:
    // Inline: every move of a dataset and every event it tells takes one.
    explicit TComponentGuard(TComponent* C) : FComponent(C), FNext(FFirst) {
        if (FNext) FNext->FPrev = this;
        VCL_LIST_HEAD_OF_LOCALS(FFirst = this;)
    }
    TComponentGuard(const TComponentGuard&) = delete;
    TComponentGuard& operator=(const TComponentGuard&) = delete;
    ~TComponentGuard() {
        if (FPrev)
            FPrev->FNext = FNext;
        else
            FFirst = FNext;
        if (FNext) FNext->FPrev = FPrev;
    }

    TComponent* Get() const { return FComponent; }
    explicit operator bool() const { return FComponent != nullptr; }

private:
    friend class TComponent;
    static TComponentGuard* FFirst;  // the list's head, defined once in the library
    TComponent* FComponent;
    TComponentGuard* FNext = nullptr;
    TComponentGuard* FPrev = nullptr;
};

}  // namespace vcl
