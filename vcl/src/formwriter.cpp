// Writing components as a form: the tree of objects with every published property.
#include "vcl/controls.h"
#include "vcl/formfiles.h"
#include "vcl/forms.h"
#include "vcl/lists.h"

namespace vcl {

namespace {

// Turns a component and those it owns into a tree of form objects, which PrintForm can make into
// text. WriteObject goes through the root's component list and puts each component under the
// object that Container names, while WriteInto lists the published properties and flattens
// sub-objects into dotted names. The root is handed down all the way because references and event
// handlers are stored as names that are looked up on it. What cannot be expressed that way throws
// EWriteError.
TFormValue Ident(const AnsiString& S) {
    TFormValue V;
    V.Kind = fvIdent;
    V.Text = S;
    return V;
}

// Where is used only in the error message. Empty and null both become Null, and a date becomes a
// plain float, so those differences are not kept.
TFormValue FromVariant(const Variant& Value, const AnsiString& Where) {
    TFormValue V;
    switch (Value.VarType()) {
        case varEmpty:
        case varNull:
            return Ident("Null");
        case varBoolean:
            return Ident(Value.AsBoolean() ? "True" : "False");
        case varInteger:
        case varInt64:
            V.Kind = fvInteger;
            V.Integer = Value.AsInt64();
            return V;
        case varDouble:
        case varDate:
            V.Kind = fvFloat;
            V.Float = Value.AsDouble();
            return V;
        case varString:
            V.Kind = fvString;
            V.Text = Value.AsString();
            return V;
        default:
            throw EWriteError(Where + " holds a value that a form file cannot store");
    }
}

// The name a reference to C is written with: C must be the root or one of its components.
AnsiString ReferenceName(const TComponent* C, const TComponent& Root, const AnsiString& Where) {
    if (!C) return "nil";
    // The root must be the direct owner: a component owned by another component, or one without a
    // name, is refused.
    if ((C == &Root || C->Owner() == &Root) && !C->GetName().empty()) return C->GetName();
    throw EWriteError(Where + " refers to a component that the form does not own by name");
}

// Appends to Out and calls itself for sub-objects with a longer Prefix: the Name of a Font is
// written as Font.Name.
void WriteInto(std::vector<TFormProperty>& Out, const TPersistent& Obj, const TComponent& Root, const AnsiString& Prefix) {
    const bool IsComponent = Obj.Is<TComponent>();
    for (const TPropInfo* P : Obj.ClassType()->Properties()) {
        // A component's name heads its object.
        if (IsComponent && Prefix.empty() && SameText(P->Name, "Name")) continue;
        const AnsiString Path = Prefix + P->Name;
        const AnsiString Where = Obj.ClassName() + "." + Path;
        TFormProperty Prop;
        Prop.Name = Path;
        switch (P->Kind) {
            case tkClass: {
                TObject* Value = P->GetObject(Obj);
                // Decided by the declared class and not by the value, so an empty component
                // reference is still written, as nil.
                if (P->ClassRef->InheritsFrom(TComponent::StaticClass())) {
                    Prop.Value = Ident(ReferenceName(static_cast<TComponent*>(Value), Root, Where));
                } else if (auto* Lines = dynamic_cast<TStrings*>(Value)) {
                    // The lines are stored under a name of their own, such as Items.Strings; an
                    // empty list is still written, as ().
                    Prop.Name += ".Strings";
                    Prop.Value.Kind = fvList;
                    for (int I = 0; I < Lines->Count(); ++I) {
                        TFormValue Line;
                        Line.Kind = fvString;
                        Line.Text = Lines->Get(I);
                        Prop.Value.Items.push_back(std::move(Line));
                    }
                } else if (auto* Sub = dynamic_cast<TPersistent*>(Value)) {
                    // The sub-object's properties go straight into Out, so the continue skips the
                    // push_back of Prop below.
                    WriteInto(Out, *Sub, Root, Path + ".");
                    continue;
                } else {
                    continue;  // no sub-object: nothing to store
                }
                break;
            }
            case tkMethod: {
                const TMethod M = P->GetMethod(Obj);
                if (!M.Assigned()) {
                    Prop.Value = Ident("nil");
                    break;
                }
                const auto* Form = dynamic_cast<const TCustomForm*>(&Root);
                const TCustomForm::TPublishedMethod* Handler = Form ? Form->FindMethodOf(M) : nullptr;
                // A handler is stored by its published name. If the root is no TCustomForm there
                // is no table to search, and any bound method throws.
                if (!Handler) throw EWriteError(Where + " is bound to a method that the form does not publish");
                Prop.Value = Ident(Handler->Name);
                break;
            }
            case tkCollection:
                Prop.Value.Kind = fvCollection;
                for (const auto& Item : P->GetItems(Obj)) {
                    auto& Written = Prop.Value.Collection.emplace_back();
                    // Source stays empty, which makes the printer format the value itself.
                    for (const auto& [Name, Value] : Item) Written.push_back({Name, FromVariant(Value, Where), 0, {}});
                }
                break;
            case tkEnumeration: {
                const int N = P->GetValue(Obj).AsInteger();
                // The value is an index into EnumNames, so the names must stand in the order of
                // the values.
                Prop.Value = Ident((*P->EnumNames)[static_cast<std::size_t>(N)]);
                break;
            }
            case tkSet: {
                const std::int64_t Bits = P->GetValue(Obj).AsInt64();
                Prop.Value.Kind = fvSet;
                for (std::size_t I = 0; I < P->EnumNames->size(); ++I)
                    if (Bits >> I & 1) Prop.Value.Names.emplace_back((*P->EnumNames)[I]);
                break;
            }
            case tkInteger:
                Prop.Value = FromVariant(P->GetValue(Obj), Where);
                // The number is replaced by a name when the property's type has constants and one
                // has exactly this value; the first match wins. Otherwise the number stays.
                if (const auto* Names = FindIntegerConsts(P->TypeName))
                    for (const TIdentMapEntry& E : *Names)
                        if (E.Value == Prop.Value.Integer) {
                            Prop.Value = Ident(E.Name);
                            break;
                        }
                break;
            default:
                Prop.Value = FromVariant(P->GetValue(Obj), Where);
        }
        Out.push_back(std::move(Prop));
    }
}

// Where a component is written: inside the object of its parent control when that is one of
// the root's components, else directly inside the root.
const TComponent* Container(const TComponent* C, const TComponent& Root) {
    // Components that are no controls go directly inside the root. So does a control whose parent
    // is the root itself: the root does not own itself, the test fails, and the last line returns
    // it.
    if (const auto* Control = dynamic_cast<const TControl*>(C))
        if (const TWinControl* Parent = Control->GetParent(); Parent && Parent->Owner() == &Root) return Parent;
    return &Root;
}

// Each call goes through the root's whole list and takes those whose container is C, so children
// keep the order of that list. With a button on a panel, the root's call takes the panel, and the
// panel's call takes the button.
TFormObject WriteObject(const TComponent& C, const TComponent& Root) {
    TFormObject O;
    O.Name = C.GetName();
    O.ClassName = C.ClassName();
    // ParseForm demands a name after 'object', so text without one could not be read back.
    if (O.Name.empty()) throw EWriteError("A component of class " + O.ClassName + " has no name");
    O.Properties = WriteProperties(C, Root);
    for (int I = 0; I < Root.ComponentCount(); ++I) {
        const TComponent* Child = Root.Components(I);
        if (Child != &C && Container(Child, Root) == &C) O.Children.push_back(WriteObject(*Child, Root));
    }
    return O;
}

}  // namespace

// Obj can be any persistent object; Root only serves to resolve the names of references and
// handlers.
std::vector<TFormProperty> WriteProperties(const TPersistent& Obj, const TComponent& Root) {
    std::vector<TFormProperty> Out;
    WriteInto(Out, Obj, Root, AnsiString());
    return Out;
}

// The root is passed twice: as the object to write and as the owner by which names are resolved.
TFormObject WriteComponentForm(const TComponent& Root) { return WriteObject(Root, Root); }

AnsiString WriteComponentText(const TComponent& Root) { return PrintForm(WriteComponentForm(Root)); }

}  // namespace vcl
