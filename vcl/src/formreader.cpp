// Reading a form into components: making them, setting their published properties, resolving
// references once all exist, and running Loaded; a failed read leaves nothing behind.
#include <memory>

#include "vcl/controls.h"
#include "vcl/formfiles.h"
#include "vcl/forms.h"
#include "vcl/lists.h"

namespace vcl {

namespace {

// Turns a parsed form into live components. Read puts the root into its loading state, creates the
// children in file order, sets their properties through Apply and Assign, and holds back
// references to components until all of them exist; then it ends loading for the root and after it
// for each component made. If anything fails, the components made so far are deleted and the error
// goes on. ReadProperty uses the same Apply for a single property, with references resolved at
// once. Class-library errors raised while setting values come out as EReadError with a line of the
// form.
const char* KindName(TFormValueKind K) {
    switch (K) {
        case fvInteger: return "an integer";
        case fvFloat: return "a number";
        case fvString: return "a string";
        case fvIdent: return "an identifier";
        case fvSet: return "a set";
        case fvList: return "a list";
        case fvCollection: return "a collection";
    }
    return "a value";
}

[[noreturn]] void WrongType(const TFormProperty& P, const TFormValue& V, const AnsiString& Wanted) {
    // A value without a line of its own (0) is reported at the line of its property.
    throw EReadError(V.Line ? V.Line : P.Line,
                     AnsiString("Invalid value for ") + P.Name + ": " + Wanted + " expected, not " + KindName(V.Kind));
}

// A reference waiting for its target. Obj and Prop are plain pointers and must stay valid until
// Resolve; the target is kept by name because it may not have been created yet.
struct TFixup {
    TPersistent* Obj;
    const TPropInfo* Prop;
    AnsiString Target;
    int Line;
};

class TReader {
public:
    // Deferred queues component references for the end of Read; otherwise each is looked up as
    // soon as it is assigned.
    TReader(TComponent& Root, const TFormReadOptions& Options, bool Deferred)
        : FRoot(Root), FOptions(Options), FDeferred(Deferred) {}

    void Read(const TFormObject& Form) {
        if (!SameText(Form.ClassName, FRoot.ClassName()))
            throw EReadError(Form.Line, "Form file is of class " + Form.ClassName + ", not " + FRoot.ClassName());
        // Done before any child is made or property set, so that the whole read runs in design
        // mode.
        if (FOptions.Designing) FRoot.SetDesigning(true);
        TComponentGuard RootAlive(&FRoot);
        FRoot.BeginLoading();
        try {
            Guarded(Form.Line, [&] { FRoot.Name = Form.Name; });
            ReadBody(FRoot, Form);
            // Comes after the whole tree is read, so a property may name a component that stands
            // further down in the form.
            for (const TFixup& F : FFixups) Resolve(F);
            // Loaded runs application code (a dataset's AfterOpen handler, say), which may
            // free any component of the form, the root among them.
            FRoot.EndLoading();
            // The guards are asked again for each entry, since an earlier EndLoading may have
            // freed a later component or the root. Containers come before their children, in the
            // order they were made.
            for (const TMade& M : FMade)
                if (*M.Alive && RootAlive) Guarded(M.Line, [&] { M.Alive->Get()->EndLoading(); });
            // Without this the caller would go on with a pointer to a freed root.
            if (!RootAlive) throw EReadError(Form.Line, "The form was destroyed while it was loaded");
        } catch (...) {
            if (RootAlive) FRoot.CancelLoading();
            // The last made first; the root owns them all.
            for (auto It = FMade.rbegin(); It != FMade.rend(); ++It)
                if (*It->Alive) delete It->Alive->Get();
            throw;
        }
    }

    void Apply(TPersistent& Obj, const TFormProperty& P) {
        TPersistent* Target = &Obj;
        AnsiString Path = P.Name;
        // A sub-object's property: Font.Name; a string list: SQL.Strings.
        for (std::size_t Dot; (Dot = Path.find('.')) != AnsiString::npos;) {
            // Each round takes one name off the front: "Font.Color" looks up Font, then leaves
            // Color as the property to set on it.
            const AnsiString Head = Path.substr(0, Dot);
            const TPropInfo* Sub = Target->ClassType()->FindProperty(Head);
            if (!Sub) throw EReadError(P.Line, "Property " + Head + " does not exist in " + Target->ClassName());
            // A property that refers to another component gives null here, so a dotted path cannot
            // reach into that component and change it.
            TObject* Inner = Sub->Kind == tkClass && !Sub->ClassRef->InheritsFrom(TComponent::StaticClass())
                                 ? Sub->GetObject(*Target)
                                 : nullptr;
            Path.erase(0, Dot + 1);
            // A string list has no property called Strings; the name is recognised here and takes
            // a list value.
            if (auto* Lines = dynamic_cast<TStrings*>(Inner); Lines && SameText(Path, "Strings"))
                return ReadStrings(*Target, *Sub, *Lines, P);
            auto* Next = dynamic_cast<TPersistent*>(Inner);
            if (!Next) throw EReadError(P.Line, Head + " of " + Target->ClassName() + " has no properties of its own");
            Target = Next;
        }
        const TPropInfo* Info = Target->ClassType()->FindProperty(Path);
        if (!Info) throw EReadError(P.Line, "Property " + Path + " does not exist in " + Target->ClassName());
        Guarded(P.Line, [&] { Assign(*Target, *Info, P); });
    }

private:
    // Runs F, turning a class-library failure into an EReadError of Line.
    template <class F>
    static void Guarded(int Line, F&& Fn) {
        try {
            Fn();
        } catch (const EReadError&) {
            // Already carries the line of a more exact place, so it passes unchanged.
            throw;
        } catch (const Exception& E) {
            throw EReadError(Line, E.Message);
        }
    }

    void ReadBody(TComponent& C, const TFormObject& O) {
        // The properties come first, so a container already has its own settings when its children
        // are placed in it.
        for (const TFormProperty& P : O.Properties) Apply(C, P);
        for (const TFormObject& Child : O.Children) ReadChild(C, Child);
    }

    void ReadChild(TComponent& Container, const TFormObject& O) {
        const TMetaClass* Class = FindClass(O.ClassName);
        if (!Class) throw EReadError(O.Line, "Class " + O.ClassName + " not found");
        if (!Class->CanCreate()) throw EReadError(O.Line, "Class " + O.ClassName + " cannot be created");
        // The root owns every component, however deeply nested, which lets Resolve find each one
        // by name from the root.
        TComponent* C = Class->Create(&FRoot);
        // Recorded at once, so that a failure in the name, the parent or the body still gets the
        // component deleted.
        FMade.push_back({std::make_unique<TComponentGuard>(C), O.Line});
        C->BeginLoading();
        Guarded(O.Line, [&] {
            C->Name = O.Name;
            // Only a control inside a windowed container gets a parent; other components are
            // merely owned.
            if (auto* Control = dynamic_cast<TControl*>(C))
                if (auto* Parent = dynamic_cast<TWinControl*>(&Container)) Control->Parent = Parent;
        });
        ReadBody(*C, O);
    }

    void ReadStrings(TPersistent& Obj, const TPropInfo& Prop, TStrings& Lines, const TFormProperty& P) {
        if (P.Value.Kind != fvList) WrongType(P, P.Value, "a list of strings");
        // The items are collected first, so a wrong item leaves the present list unchanged.
        TStringList Read;
        for (const TFormValue& Item : P.Value.Items) {
            if (Item.Kind != fvString) WrongType(P, Item, "a string");
            Read.Add(Item.Text);
        }
        // Through the setter where there is one, so that the owner sees the change.
        Guarded(P.Line, [&] {
            if (Prop.SetObject)
                Prop.SetObject(Obj, &Read);
            else
                Lines.Assign(&Read);
        });
    }

    void Assign(TPersistent& Obj, const TPropInfo& Info, const TFormProperty& P) {
        const TFormValue& V = P.Value;
        switch (Info.Kind) {
            case tkInteger:
                if (V.Kind == fvIdent)
                    if (const auto* Names = FindIntegerConsts(Info.TypeName)) {
                        for (const TIdentMapEntry& E : *Names)
                            if (SameText(E.Name, V.Text)) return Info.SetValue(Obj, Variant(E.Value));
                        throw EReadError(P.Line, "'" + V.Text + "' is not a value of " + Info.TypeName);
                    }
                [[fallthrough]];
            case tkInt64:
                if (V.Kind != fvInteger) WrongType(P, V, "an integer");
                // Only 32-bit properties are limited: 3000000000 is accepted for tkInt64 but is
                // out of range for tkInteger.
                if (Info.Kind == tkInteger && (V.Integer < INT32_MIN || V.Integer > INT32_MAX))
                    throw EReadError(P.Line, "Integer out of range for " + P.Name);
                return Info.SetValue(Obj, Info.Kind == tkInteger ? Variant(static_cast<int>(V.Integer)) : Variant(V.Integer));
            case tkFloat:
                // A whole number is accepted for a float property, so 2 is stored as 2.0.
                if (V.Kind == fvInteger) return Info.SetValue(Obj, Variant(static_cast<double>(V.Integer)));
                if (V.Kind != fvFloat) WrongType(P, V, "a number");
                return Info.SetValue(Obj, Variant(V.Float));
            case tkString:
                if (V.Kind != fvString) WrongType(P, V, "a string");
                return Info.SetValue(Obj, Variant(V.Text));
            case tkBool:
                if (V.Kind != fvIdent || (!SameText(V.Text, "True") && !SameText(V.Text, "False")))
                    WrongType(P, V, "True or False");
                return Info.SetValue(Obj, Variant(SameText(V.Text, "True")));
            case tkEnumeration:
                if (V.Kind != fvIdent) WrongType(P, V, "a value of " + Info.TypeName);
                // The name is handed over as text; turning it into an ordinal is left to SetValue.
                return Info.SetValue(Obj, Variant(V.Text));
            case tkSet: {
                if (V.Kind != fvSet) WrongType(P, V, "a set");
                // One bit for each ordinal: members 0 and 2 give 1 | 4 = 5. A repeated name
                // changes nothing, and an empty set gives 0.
                std::int64_t Bits = 0;
                for (const AnsiString& Name : V.Names)
                    Bits |= std::int64_t{1} << detail::EnumOrdinal(Info.TypeName.c_str(), *Info.EnumNames, Variant(Name));
                return Info.SetValue(Obj, Variant(Bits));
            }
            case tkClass:
                // An owned sub-object such as a font cannot be replaced as a whole, only changed
                // through a dotted path.
                if (!Info.ClassRef->InheritsFrom(TComponent::StaticClass()) || !Info.SetObject)
                    throw EReadError(P.Line, P.Name + " cannot be set in a form file");
                if (V.Kind != fvIdent) WrongType(P, V, "a component name or nil");
                // Needs no lookup, so it is applied at once even when references are deferred.
                if (SameText(V.Text, "nil")) return Info.SetObject(Obj, nullptr);
                if (FDeferred) return FFixups.push_back({&Obj, &Info, V.Text, P.Line});
                return Resolve({&Obj, &Info, V.Text, P.Line});
            case tkMethod:
                if (V.Kind != fvIdent) WrongType(P, V, "a handler name or nil");
                // An empty TMethod disconnects the event.
                return Info.SetMethod(Obj, SameText(V.Text, "nil") ? TMethod{} : Handler(V.Text, Info, P.Line));
            case tkCollection:
                return Info.SetItems(Obj, Items(P));
            case tkUnknown:
                break;
        }
        throw EReadError(P.Line, P.Name + " cannot be set in a form file");
    }

    TCollectionItems Items(const TFormProperty& P) {
        if (P.Value.Kind != fvCollection) WrongType(P, P.Value, "a collection");
        TCollectionItems R;
        for (const auto& Item : P.Value.Collection) {
            auto& Values = R.emplace_back();
            for (const TFormProperty& Field : Item) {
                const TFormValue& V = Field.Value;
                Variant Value;
                // Values here have no declared type to follow, so an integer becomes an int when
                // it fits 32 bits and stays 64-bit otherwise.
                if (V.Kind == fvInteger)
                    Value = V.Integer >= INT32_MIN && V.Integer <= INT32_MAX ? Variant(static_cast<int>(V.Integer)) : Variant(V.Integer);
                else if (V.Kind == fvFloat)
                    Value = Variant(V.Float);
                else if (V.Kind == fvString)
                    Value = Variant(V.Text);
                else if (V.Kind == fvIdent && (SameText(V.Text, "True") || SameText(V.Text, "False")))
                    Value = Variant(SameText(V.Text, "True"));
                else if (V.Kind == fvIdent && SameText(V.Text, "Null"))
                    Value = Variant::Null();
                else
                    WrongType(Field, V, "a number, a string, True, False or Null");
                Values.emplace_back(Field.Name, std::move(Value));
            }
        }
        return R;
    }

    TMethod Handler(const AnsiString& Name, const TPropInfo& Event, int Line) {
        // A lookup supplied by the caller replaces the search in the form entirely, including the
        // check of the event type below.
        if (FOptions.FindMethod) return FOptions.FindMethod(Name, Event, Line);
        const auto* Form = dynamic_cast<const TCustomForm*>(&FRoot);
        const TCustomForm::TPublishedMethod* M = Form ? Form->FindMethod(Name) : nullptr;
        if (!M) throw EReadError(Line, "Handler " + Name + " for " + Event.Name + " not found");
        // A TMethod carries no signature, so the type names are compared; a handler of another
        // type would be called with the wrong arguments.
        if (!SameText(M->EventType, Event.TypeName))
            throw EReadError(Line, "Handler " + Name + " is a " + M->EventType + ", " + Event.Name + " needs a " + Event.TypeName);
        return M->Method;
    }

    void Resolve(const TFixup& F) {
        // FindComponent searches what the root owns, so the root's own name is tested separately.
        TComponent* Target = SameText(F.Target, FRoot.GetName()) ? &FRoot : FRoot.FindComponent(F.Target);
        if (!Target) throw EReadError(F.Line, "Component " + F.Target + " not found");
        // Checked before the setter runs, because the setter takes a general object pointer and
        // cannot rely on the caller for the class.
        if (!Target->InheritsFrom(F.Prop->ClassRef))
            throw EReadError(F.Line, F.Target + " is a " + Target->ClassName() + ", " + F.Prop->Name + " needs a " +
                                         F.Prop->ClassRef->ClassName());
        Guarded(F.Line, [&] { F.Prop->SetObject(*F.Obj, Target); });
    }

    TComponent& FRoot;
    // Held by reference, so the options must outlive the reader; the functions below use each
    // reader within one statement.
    const TFormReadOptions& FOptions;
    const bool FDeferred;
    struct TMade {
        // Tells whether the component still exists. The pointer keeps the guard at a fixed address
        // while the vector grows.
        std::unique_ptr<TComponentGuard> Alive;
        int Line;  // of its object
    };
    std::vector<TMade> FMade;
    std::vector<TFixup> FFixups;
};

}  // namespace

void ReadComponentForm(TComponent* Root, const TFormObject& Form, const TFormReadOptions& Options) {
    // References are deferred, as a form may refer forwards.
    TReader(*Root, Options, true).Read(Form);
}

void ReadComponentText(TComponent* Root, std::string_view Text, const TFormReadOptions& Options) {
    ReadComponentForm(Root, ParseForm(Text), Options);
}

TComponent* CreateComponentFromText(std::string_view Text, TComponent* Owner, const TFormReadOptions& Options) {
    const TFormObject Form = ParseForm(Text);
    const TMetaClass* Class = FindClass(Form.ClassName);
    if (!Class) throw EReadError(Form.Line, "Class " + Form.ClassName + " not found");
    if (!Class->CanCreate()) throw EReadError(Form.Line, "Class " + Form.ClassName + " cannot be created");
    TComponent* Root = Class->Create(Owner);
    TComponentGuard Alive(Root);
    try {
        if (Options.Designing) Root->SetDesigning(true);
        ReadComponentForm(Root, Form, Options);
    } catch (...) {
        // Read removes the components it made but not the root, which was created here and is
        // deleted here unless it is already gone.
        if (Alive) delete Root;
        throw;
    }
    return Root;
}

void ReadProperty(TComponent& Root, TPersistent& Obj, const TFormProperty& Property, const TFormReadOptions& Options) {
    // A component named by the value must already exist under Root. Loading is neither begun nor
    // ended.
    TReader(Root, Options, false).Apply(Obj, Property);
}

}  // namespace vcl
