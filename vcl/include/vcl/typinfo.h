// Class information: the metaclass of each class, its published properties in declaration
// order, and the registry that finds a class by its name. Form-file streaming and the
// designer work only through what is here.
//
// A class declares its metaclass in its header with VCL_DECLARE_CLASS (classes.h) and
// describes itself once in its source file:
//
//     VCL_CLASS_BEGIN(TMyTree, TCustomTreeView)
//         Published("RootText", &TMyTree::RootText);       // a TProperty: assignment runs the setter
//         Published("AutoScroll", &TMyTree::AutoScroll);   // a plain field
//         Published("OnFire", &TMyTree::OnFire, "TFireEvent");
//         PublishedCollection("Items", "TMyItems", &GetItems, &SetItems);  // functions of the class's source
//     VCL_CLASS_END(TMyTree, TCustomTreeView)
//
// VCL_CLASS_END gives the class a factory (Create with an owner), for components that
// streaming may create; abstract classes and non-components end with VCL_CLASS_END_NO_FACTORY.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "vcl/classes.h"
#include "vcl/variants.h"

namespace vcl {

enum TTypeKind : std::uint8_t {
    tkUnknown,
    tkInteger,
    tkInt64,
    tkFloat,
    tkString,
    tkBool,
    tkEnumeration,
    tkSet,
    tkClass,
    tkMethod,
    tkCollection,
};

// The items of a collection property (a query's parameters, say): each item a list of named
// values, in the order they are written.
using TCollectionItems = std::vector<std::vector<std::pair<AnsiString, Variant>>>;

// The names of an enumeration's values, by number; declared with VCL_ENUM_NAMES.
template <class E>
struct TEnumInfo;

struct TPropInfo {
    AnsiString Name;
    TTypeKind Kind = tkUnknown;
    AnsiString TypeName;  // "Boolean", "AnsiString", an enumeration's, class's or event type's name
    const std::vector<const char*>* EnumNames = nullptr;  // for tkEnumeration and tkSet members
    const TMetaClass* ClassRef = nullptr;                  // for tkClass: the declared class
    // Ordinal, float, string, enumeration (by number) and set (raw bits) values.
    std::function<Variant(const TObject&)> GetValue;
    std::function<void(TObject&, const Variant&)> SetValue;
    // Class-typed properties (a reference to another object, or an owned sub-object). An owned
    // sub-object held by a constant pointer has no SetObject: it is changed in place.
    std::function<TObject*(const TObject&)> GetObject;
    std::function<void(TObject&, TObject*)> SetObject;
    // Events.
    std::function<TMethod(const TObject&)> GetMethod;
    std::function<void(TObject&, const TMethod&)> SetMethod;
    // Collections.
    std::function<TCollectionItems(const TObject&)> GetItems;
    std::function<void(TObject&, const TCollectionItems&)> SetItems;
};

class TMetaClass {
public:
    using Factory = TComponent* (*)(TComponent* Owner);

    TMetaClass(const char* Name, const TMetaClass* Parent, Factory Create);
    TMetaClass(const TMetaClass&) = delete;

    const AnsiString& ClassName() const { return FName; }
    const TMetaClass* ClassParent() const { return FParent; }
    bool InheritsFrom(const TMetaClass* Other) const;
    // Creates a component of this class; null for abstract classes and non-components.
    TComponent* Create(TComponent* Owner) const { return FCreate ? FCreate(Owner) : nullptr; }
    bool CanCreate() const { return FCreate != nullptr; }

    // Published properties declared by this class alone, in declaration order.
    const std::vector<TPropInfo>& OwnProperties() const { return FProps; }
    // All published properties: those of the ancestors first, each class in declaration order.
    // A class that publishes a property under an ancestor's name replaces the ancestor's entry,
    // in the ancestor's place.
    std::vector<const TPropInfo*> Properties() const;
    const TPropInfo* FindProperty(std::string_view Name) const;  // case-insensitive

    void AddProperty(TPropInfo Info) { FProps.push_back(std::move(Info)); }

private:
    AnsiString FName;
    const TMetaClass* FParent;
    Factory FCreate;
    std::vector<TPropInfo> FProps;
};

// Names for integer values of a type (TColor's clRed, say): form files write a value that has
// one by its name and accept the name for it. Registered once, by the type's library.
struct TIdentMapEntry {
    int Value;
    const char* Name;
};
void RegisterIntegerConsts(const AnsiString& TypeName, std::vector<TIdentMapEntry> Map);
const std::vector<TIdentMapEntry>* FindIntegerConsts(const AnsiString& TypeName);  // null if none

// The registry of classes that streaming and the designer may create by name. Every class
// described with VCL_CLASS_BEGIN/END is registered when its library is loaded.
void RegisterClass(const TMetaClass* C);
const TMetaClass* FindClass(const AnsiString& Name);  // case-insensitive; null if not registered
std::vector<const TMetaClass*> RegisteredClasses();

// Generic property access by name; EInvalidOperation when there is no such property or it is
// of another kind.
Variant GetPropValue(const TObject& Obj, const AnsiString& Name);
void SetPropValue(TObject& Obj, const AnsiString& Name, const Variant& V);
TObject* GetObjectProp(const TObject& Obj, const AnsiString& Name);
void SetObjectProp(TObject& Obj, const AnsiString& Name, TObject* V);
TMethod GetMethodProp(const TObject& Obj, const AnsiString& Name);
void SetMethodProp(TObject& Obj, const AnsiString& Name, const TMethod& V);

namespace detail {

// "TAlign" of "vcl::TAlign": the name an enumeration goes by in form files.
constexpr const char* UnqualifiedName(const char* S) {
    const char* R = S;
    for (const char* P = S; *P; ++P)
        if (P[0] == ':' && P[1] == ':') R = P + 2;
    return R;
}

// The ordinal that V names for an enumeration: a value's name (case-insensitive) or its number.
// EConvertError when V names no value of the type.
int EnumOrdinal(const char* TypeName, const std::vector<const char*>& Names, const Variant& V);

template <class M>
struct PropValue {
    using Type = M;
};
template <class T, class C, auto G, auto S>
struct PropValue<TProperty<T, C, G, S>> {
    using Type = T;
};

template <class T>
struct IsEvent : std::false_type {};
template <class Sig>
struct IsEvent<TEvent<Sig>> : std::true_type {};

template <class T>
struct IsSet : std::false_type {};
template <class E, class B>
struct IsSet<TSet<E, B>> : std::true_type {
    using Enum = E;
};

template <class T>
T FromVariant(const Variant& V) {
    if constexpr (std::is_same_v<T, bool>)
        return V.AsBoolean();
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(EnumOrdinal(TEnumInfo<T>::Name, TEnumInfo<T>::Names, V));
    else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::intptr_t>)
        return static_cast<T>(V.AsInt64());
    else if constexpr (std::is_integral_v<T>)
        return static_cast<T>(V.AsInteger());
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(V.AsDouble());
    else if constexpr (std::is_same_v<T, AnsiString>)
        return V.AsString();
    else if constexpr (IsSet<T>::value)
        return T::FromRaw(static_cast<typename T::Storage>(V.AsInt64()));
    else
        static_assert(sizeof(T) == 0, "no variant conversion for this property type");
}

template <class T>
Variant ToVariant(const T& V) {
    if constexpr (std::is_same_v<T, bool>)
        return Variant(V);
    else if constexpr (std::is_enum_v<T>)
        return Variant(static_cast<int>(V));
    else if constexpr (std::is_integral_v<T> && sizeof(T) > 4)
        return Variant(static_cast<std::int64_t>(V));
    else if constexpr (std::is_integral_v<T>)
        return Variant(static_cast<int>(V));
    else if constexpr (std::is_floating_point_v<T>)
        return Variant(static_cast<double>(V));
    else if constexpr (IsSet<T>::value)
        return Variant(static_cast<std::int64_t>(V.Raw()));
    else
        return Variant(V);
}

// Builds the TPropInfo of member Field of class C; Field is a plain field, a TProperty, or an event.
template <class C, class M>
TPropInfo MakePropInfo(const char* Name, M C::*Field, const char* TypeName) {
    using T = typename PropValue<M>::Type;
    TPropInfo P;
    P.Name = Name;
    if constexpr (IsEvent<M>::value) {
        P.Kind = tkMethod;
        P.TypeName = TypeName ? TypeName : "TMethod";
        P.GetMethod = [Field](const TObject& O) -> TMethod { return static_cast<const C&>(O).*Field; };
        P.SetMethod = [Field](TObject& O, const TMethod& V) { static_cast<C&>(O).*Field = M::FromMethod(V); };
    } else if constexpr (std::is_pointer_v<T>) {
        using Cls = std::remove_pointer_t<T>;
        P.Kind = tkClass;
        P.ClassRef = Cls::StaticClass();
        P.TypeName = TypeName ? AnsiString(TypeName) : P.ClassRef->ClassName();
        P.GetObject = [Field](const TObject& O) -> TObject* {
            return static_cast<T>(const_cast<C&>(static_cast<const C&>(O)).*Field);
        };
        if constexpr (!std::is_const_v<M>)
            P.SetObject = [Field](TObject& O, TObject* V) {
                static_cast<C&>(O).*Field = V ? As<Cls>(V) : static_cast<T>(nullptr);
            };
    } else {
        if constexpr (std::is_same_v<T, bool>)
            P.Kind = tkBool, P.TypeName = "Boolean";
        else if constexpr (std::is_enum_v<T>)
            P.Kind = tkEnumeration, P.TypeName = TEnumInfo<T>::Name, P.EnumNames = &TEnumInfo<T>::Names;
        else if constexpr (IsSet<T>::value) {
            using E = typename IsSet<T>::Enum;
            P.Kind = tkSet, P.TypeName = AnsiString("set of ") + TEnumInfo<E>::Name, P.EnumNames = &TEnumInfo<E>::Names;
        } else if constexpr (std::is_integral_v<T> && sizeof(T) > 4)
            P.Kind = tkInt64, P.TypeName = "Int64";
        else if constexpr (std::is_integral_v<T>)
            P.Kind = tkInteger, P.TypeName = "Integer";
        else if constexpr (std::is_floating_point_v<T>)
            P.Kind = tkFloat, P.TypeName = "Double";
        else if constexpr (std::is_same_v<T, AnsiString>)
            P.Kind = tkString, P.TypeName = "AnsiString";
        if (TypeName) P.TypeName = TypeName;
        P.GetValue = [Field](const TObject& O) -> Variant {
            return ToVariant<T>(static_cast<T>(const_cast<C&>(static_cast<const C&>(O)).*Field));
        };
        P.SetValue = [Field](TObject& O, const Variant& V) { static_cast<C&>(O).*Field = FromVariant<T>(V); };
    }
    return P;
}

template <class C>
TComponent* CreateComponent(TComponent* Owner) {
    return new C(Owner);
}

}  // namespace detail

// Declares the names of an enumeration's values, in number order, at global scope:
// VCL_ENUM_NAMES(vcl::TAlign, "alNone", "alTop", ...). Published properties of the type
// accept a value's name or its number.
#define VCL_ENUM_NAMES(E, ...)                                                   \
    template <>                                                                  \
    struct vcl::TEnumInfo<E> {                                                   \
        static constexpr const char* Name = ::vcl::detail::UnqualifiedName(#E);  \
        static inline const std::vector<const char*> Names{__VA_ARGS__};         \
    }

#define VCL_CLASS_BEGIN(C, Parent)                                            \
    namespace {                                                               \
    struct C##_MetaBuilder {                                                  \
        using Self = C;                                                       \
        ::vcl::TMetaClass& Meta;                                              \
        template <class M>                                                    \
        void Published(const char* N, M Self::*F, const char* TypeName = nullptr) { \
            Meta.AddProperty(::vcl::detail::MakePropInfo<Self>(N, F, TypeName)); \
        }                                                                     \
        void PublishedCollection(const char* N, const char* TypeName,         \
                                 ::vcl::TCollectionItems (*Get)(const Self&),  \
                                 void (*Set)(Self&, const ::vcl::TCollectionItems&)) { \
            ::vcl::TPropInfo P;                                               \
            P.Name = N;                                                       \
            P.Kind = ::vcl::tkCollection;                                     \
            P.TypeName = TypeName;                                            \
            P.GetItems = [Get](const ::vcl::TObject& O) { return Get(static_cast<const Self&>(O)); }; \
            P.SetItems = [Set](::vcl::TObject& O, const ::vcl::TCollectionItems& V) { Set(static_cast<Self&>(O), V); }; \
            Meta.AddProperty(std::move(P));                                   \
        }                                                                     \
        void Build() {
#define VCL_CLASS_END_IMPL(C, Parent, Factory)                                \
        }                                                                     \
    };                                                                        \
    }                                                                         \
    const ::vcl::TMetaClass* C::StaticClass() {                               \
        static ::vcl::TMetaClass* M = [] {                                    \
            auto* Meta = new ::vcl::TMetaClass(#C, Parent::StaticClass(), Factory); \
            C##_MetaBuilder{*Meta}.Build();                                   \
            ::vcl::RegisterClass(Meta);                                       \
            return Meta;                                                      \
        }();                                                                  \
        return M;                                                             \
    }                                                                         \
    [[maybe_unused]] static const ::vcl::TMetaClass* C##_Registered = C::StaticClass();

// The parent must be named again at the end; it is the class passed to VCL_CLASS_BEGIN.
#define VCL_CLASS_END(C, Parent) VCL_CLASS_END_IMPL(C, Parent, &::vcl::detail::CreateComponent<C>)
#define VCL_CLASS_END_NO_FACTORY(C, Parent) VCL_CLASS_END_IMPL(C, Parent, nullptr)

}  // namespace vcl
