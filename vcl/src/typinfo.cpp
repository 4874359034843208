// Metaclasses, the class registry and generic access to published properties.
#include "vcl/typinfo.h"

#include <map>

namespace vcl {

namespace {
std::map<AnsiString, const TMetaClass*>& Registry() {
    static std::map<AnsiString, const TMetaClass*> R;
    return R;
}

const TPropInfo& Prop(const TObject& Obj, const AnsiString& Name, TTypeKind Want) {
    const TPropInfo* P = Obj.ClassType()->FindProperty(Name);
    if (!P) throw EInvalidOperation("Property " + Name + " does not exist");
    const bool Ok = Want == tkClass ? P->Kind == tkClass : Want == tkMethod ? P->Kind == tkMethod
                                                                            : P->Kind != tkClass && P->Kind != tkMethod;
    if (!Ok) throw EInvalidOperation("Invalid property type for " + Name);
    return *P;
}
}  // namespace

TMetaClass::TMetaClass(const char* Name, const TMetaClass* Parent, Factory Create)
    : FName(Name), FParent(Parent), FCreate(Create) {}

bool TMetaClass::InheritsFrom(const TMetaClass* Other) const {
    for (const TMetaClass* C = this; C; C = C->FParent)
        if (C == Other) return true;
    return false;
}

std::vector<const TPropInfo*> TMetaClass::Properties() const {
    std::vector<const TPropInfo*> R = FParent ? FParent->Properties() : std::vector<const TPropInfo*>{};
    for (const TPropInfo& P : FProps) R.push_back(&P);
    return R;
}

const TPropInfo* TMetaClass::FindProperty(std::string_view Name) const {
    for (const TMetaClass* C = this; C; C = C->FParent)
        for (const TPropInfo& P : C->FProps)
            if (SameText(P.Name, AnsiString(Name))) return &P;
    return nullptr;
}

void RegisterClass(const TMetaClass* C) { Registry()[C->ClassName()] = C; }

const TMetaClass* FindClass(const AnsiString& Name) {
    auto It = Registry().find(Name);
    return It == Registry().end() ? nullptr : It->second;
}

std::vector<const TMetaClass*> RegisteredClasses() {
    std::vector<const TMetaClass*> R;
    for (const auto& [Name, C] : Registry()) R.push_back(C);
    return R;
}

Variant GetPropValue(const TObject& Obj, const AnsiString& Name) { return Prop(Obj, Name, tkUnknown).GetValue(Obj); }
void SetPropValue(TObject& Obj, const AnsiString& Name, const Variant& V) { Prop(Obj, Name, tkUnknown).SetValue(Obj, V); }
TObject* GetObjectProp(const TObject& Obj, const AnsiString& Name) { return Prop(Obj, Name, tkClass).GetObject(Obj); }
void SetObjectProp(TObject& Obj, const AnsiString& Name, TObject* V) { Prop(Obj, Name, tkClass).SetObject(Obj, V); }
TMethod GetMethodProp(const TObject& Obj, const AnsiString& Name) { return Prop(Obj, Name, tkMethod).GetMethod(Obj); }
void SetMethodProp(TObject& Obj, const AnsiString& Name, const TMethod& V) { Prop(Obj, Name, tkMethod).SetMethod(Obj, V); }

}  // namespace vcl
