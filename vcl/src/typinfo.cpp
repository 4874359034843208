// Metaclasses, the class registry and generic access to published properties.
#include "vcl/typinfo.h"

#include <algorithm>
#include <map>

namespace vcl {

namespace {
// Finds classes, integer constants and properties by name, ignoring case, which this comparison
// gives to both maps. Metaclasses form a chain through FParent, and property searches walk it from
// the most derived class upward. The get and set functions at the end share one route: Prop finds
// the description by name, checks that its kind suits the access and throws if not, and then the
// description reads or writes the object.
struct TLessText {
    bool operator()(const AnsiString& A, const AnsiString& B) const { return LowerCase(A) < LowerCase(B); }
};

// The map is created on the first call, so a class may be registered during static initialization
// in another file, whatever order the files are initialized in.
std::map<AnsiString, const TMetaClass*, TLessText>& Registry() {
    static std::map<AnsiString, const TMetaClass*, TLessText> R;
    return R;
}

// Want tells apart three kinds of access: object, method and plain value. Anything but tkClass and
// tkMethod, such as the tkUnknown passed below, asks for a plain value and refuses classes,
// methods and collections.
const TPropInfo& Prop(const TObject& Obj, const AnsiString& Name, TTypeKind Want) {
    const TPropInfo* P = Obj.ClassType()->FindProperty(Name);
    if (!P) throw EInvalidOperation("Property " + Name + " does not exist");
    const bool Ok = Want == tkClass    ? P->Kind == tkClass
                    : Want == tkMethod ? P->Kind == tkMethod
                                       : P->Kind != tkClass && P->Kind != tkMethod && P->Kind != tkCollection;
    if (!Ok) throw EInvalidOperation("Invalid property type for " + Name);
    return *P;
}
}  // namespace

TMetaClass::TMetaClass(const char* Name, const TMetaClass* Parent, Factory Create)
    : FName(Name), FParent(Parent), FCreate(Create) {}

// A class inherits from itself, and a null Other gives false. Metaclasses are compared by address,
// not by name.
bool TMetaClass::InheritsFrom(const TMetaClass* Other) const {
    for (const TMetaClass* C = this; C; C = C->FParent)
        if (C == Other) return true;
    return false;
}

// Ancestors' properties come first, and a redeclared one takes the place of the inherited entry.
// With Left and Top inherited and Top and Caption declared here, the result is Left, the new Top,
// Caption. The pointers lead into FProps of the metaclasses.
std::vector<const TPropInfo*> TMetaClass::Properties() const {
    std::vector<const TPropInfo*> R = FParent ? FParent->Properties() : std::vector<const TPropInfo*>{};
    const std::size_t Inherited = R.size();
    for (const TPropInfo& P : FProps) {
        // Computed anew in each pass, because push_back may move the vector's storage. The search
        // stops at the inherited part, so a class's own entries aren't compared with one another.
        const auto End = R.begin() + static_cast<std::ptrdiff_t>(Inherited);
        const auto It = std::find_if(R.begin(), End, [&](const TPropInfo* Q) { return SameText(Q->Name, P.Name); });
        if (It != End)
            *It = &P;
        else
            R.push_back(&P);
    }
    return R;
}

// The nearest class wins, so a redeclared property hides the inherited one, in agreement with
// Properties. Null means that no class in the chain has the name.
const TPropInfo* TMetaClass::FindProperty(std::string_view Name) const {
    for (const TMetaClass* C = this; C; C = C->FParent)
        for (const TPropInfo& P : C->FProps)
            if (SameText(P.Name, AnsiString(Name))) return &P;
    return nullptr;
}

namespace {
std::map<AnsiString, std::vector<TIdentMapEntry>, TLessText>& IntegerConsts() {
    static std::map<AnsiString, std::vector<TIdentMapEntry>, TLessText> R;
    return R;
}
}  // namespace

// A second registration under the same name replaces the whole list.
void RegisterIntegerConsts(const AnsiString& TypeName, std::vector<TIdentMapEntry> Map) {
    IntegerConsts()[TypeName] = std::move(Map);
}

// The pointer leads into the map; entries added later under other names don't move it.
const std::vector<TIdentMapEntry>* FindIntegerConsts(const AnsiString& TypeName) {
    auto It = IntegerConsts().find(TypeName);
    return It == IntegerConsts().end() ? nullptr : &It->second;
}

// C must not be null, as its name is read at once. Names that differ just in case share one entry,
// and the later class wins.
void RegisterClass(const TMetaClass* C) { Registry()[C->ClassName()] = C; }

const TMetaClass* FindClass(const AnsiString& Name) {
    auto It = Registry().find(Name);
    return It == Registry().end() ? nullptr : It->second;
}

// The order is that of the lower-cased names, not of registration.
std::vector<const TMetaClass*> RegisteredClasses() {
    std::vector<const TMetaClass*> R;
    for (const auto& [Name, C] : Registry()) R.push_back(C);
    return R;
}

// A string is matched against the names and its position becomes the ordinal; digits in a string
// are not tried as a number. Other values go through AsInt64, so an Empty variant selects the
// first name.
int detail::EnumOrdinal(const char* TypeName, const std::vector<const char*>& Names, const Variant& V) {
    if (V.VarType() == varString) {
        const AnsiString S = V.AsString();
        for (std::size_t I = 0; I < Names.size(); ++I)
            if (SameText(Names[I], S)) return static_cast<int>(I);
        throw EConvertError("'" + S + "' is not a value of " + TypeName);
    }
    const std::int64_t N = V.AsInt64();
    // Boolean true arrives as -1 and is refused here, like other numbers without a name.
    if (N < 0 || N >= static_cast<std::int64_t>(Names.size()))
        throw EConvertError(Format("%d is not a value of %s", N, TypeName));
    return static_cast<int>(N);
}

// These six wrappers differ in the kind they ask Prop for; a missing property or an unsuitable
// kind throws before the object is touched.
Variant GetPropValue(const TObject& Obj, const AnsiString& Name) { return Prop(Obj, Name, tkUnknown).GetValue(Obj); }
void SetPropValue(TObject& Obj, const AnsiString& Name, const Variant& V) { Prop(Obj, Name, tkUnknown).SetValue(Obj, V); }
TObject* GetObjectProp(const TObject& Obj, const AnsiString& Name) { return Prop(Obj, Name, tkClass).GetObject(Obj); }
void SetObjectProp(TObject& Obj, const AnsiString& Name, TObject* V) { Prop(Obj, Name, tkClass).SetObject(Obj, V); }
TMethod GetMethodProp(const TObject& Obj, const AnsiString& Name) { return Prop(Obj, Name, tkMethod).GetMethod(Obj); }
void SetMethodProp(TObject& Obj, const AnsiString& Name, const TMethod& V) { Prop(Obj, Name, tkMethod).SetMethod(Obj, V); }

}  // namespace vcl
