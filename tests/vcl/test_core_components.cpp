// Tests of TComponent: ownership, names, component state, free notification and class tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "vcl/classes.h"
#include "vcl/lists.h"

using namespace vcl;

namespace {

// A component that keeps one non-owning reference, held through free notification, and logs
// what happens to it into a log that outlives it.
class TProbe : public TComponent {
public:
    // The base constructor has already entered the component with its owner when the body sets the
    // name, so the name is checked against the siblings it will have.
    TProbe(TComponent* AOwner, const char* AName, std::vector<AnsiString>& ALog) : TComponent(AOwner), Log(ALog) {
        Name = AName;
    }
    // The entry is written before the TComponent destructor runs. A component deleted directly
    // does not have csDestroying yet at this point, while one that goes down with its owner does,
    // so the suffix tells the two apart.
    ~TProbe() override {
        Log.push_back("~" + GetName() + (ComponentState().Contains(csDestroying) ? " destroying" : ""));
    }

    // Registering with C is what makes C call Notification here when it is destroyed. A
    // registration with an earlier target is not withdrawn, which is why Notification compares the
    // sender with Ref before it drops anything.
    void SetRef(TComponent* C) {
        Ref = C;
        if (C) C->FreeNotification(this);
    }
    TComponent* Ref = nullptr;
    std::vector<AnsiString>& Log;
    int LoadedCalls = 0;

protected:
    // Clearing Ref here keeps it from dangling, and the log entry lets a test see when that
    // happened. Once ~TProbe has finished, virtual calls no longer reach this override, so a
    // component destroyed later by the base destructor leaves no "drops" entry.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        if (Operation == opRemove && AComponent == Ref) {
            Log.push_back(GetName() + " drops " + AComponent->GetName());
            Ref = nullptr;
        }
        TComponent::Notification(AComponent, Operation);
    }
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }
};

class ComponentTest : public ::testing::Test {
protected:
    bool Logged(const AnsiString& Entry) const { return std::find(Log.begin(), Log.end(), Entry) != Log.end(); }
    // As a fixture member it outlives the components that a test body declares as locals, whose
    // destructors still write to it.
    std::vector<AnsiString> Log;
};

TEST_F(ComponentTest, OwnerDestroysItsComponentsAndTheirs) {
    auto* Form = new TProbe(nullptr, "Form", Log);
    auto* Panel = new TProbe(Form, "Panel", Log);
    new TProbe(Panel, "Label", Log);
    new TProbe(Form, "Button", Log);
    // Label belongs to Panel, so the form counts only its direct components, Panel and Button.
    ASSERT_EQ(Form->ComponentCount(), 2);
    EXPECT_EQ(Form->Components(0), Panel);
    EXPECT_EQ(Panel->Owner(), Form);
    delete Form;
    // Every owned component sees csDestroying while it is destroyed with its owner.
    for (const char* Entry : {"~Form", "~Panel destroying", "~Label destroying", "~Button destroying"})
        EXPECT_TRUE(Logged(Entry)) << Entry;
    // Four entries for four components show that each was destroyed exactly once from the single
    // delete of the form.
    EXPECT_EQ(Log.size(), 4u);
}

// An owner that destroys its components from its own destructor, while its own members are
// still there for them: each owned component unregisters itself from the owner on the way out.
class TRegistryOwner : public TComponent {
public:
    // The list of removals belongs to the caller because the test reads it after the owner is
    // gone.
    explicit TRegistryOwner(std::vector<TComponent*>& ARemoved) : TComponent(nullptr), Removed(ARemoved) {}
    ~TRegistryOwner() override {
        // Destroying comes first because the owned components' destructors expect csDestroying to
        // be set. Calling DestroyComponents in this body, and not leaving it to the base
        // destructor, matters twice: Live still exists for them to leave, and their removals still
        // reach this class's Notification override.
        Destroying();
        DestroyComponents();
        EXPECT_TRUE(Live.empty());
    }
    std::vector<TComponent*> Live;
    std::vector<TComponent*>& Removed;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        // Only the address is kept. It is compared later and must not be dereferenced, as the
        // component is gone by then.
        if (Operation == opRemove) Removed.push_back(AComponent);
        TComponent::Notification(AComponent, Operation);
    }
};

class TRegistered : public TComponent {
public:
    explicit TRegistered(TRegistryOwner* AOwner) : TComponent(AOwner), Registry(AOwner) { Registry->Live.push_back(this); }
    ~TRegistered() override {
        EXPECT_TRUE(ComponentState().Contains(csDestroying));
        // This reaches into a member of the owner, so it is valid only while the owner's derived
        // part still exists.
        std::erase(Registry->Live, this);
    }
    TRegistryOwner* Registry;
};

TEST(ComponentDestruction, OwnerThatDestroysItsComponentsEarlyIsWholeForThem) {
    std::vector<TComponent*> Removed;
    auto* Owner = new TRegistryOwner(Removed);
    auto* A = new TRegistered(Owner);
    auto* B = new TRegistered(Owner);
    ASSERT_EQ(Owner->Live.size(), 2u);
    delete Owner;
    EXPECT_EQ(Removed, (std::vector<TComponent*>{B, A}));  // its own override hears each removal, last first
}

TEST_F(ComponentTest, DestroyedComponentLeavesItsOwner) {
    TProbe Form(nullptr, "Form", Log);
    auto* A = new TProbe(&Form, "A", Log);
    auto* B = new TProbe(&Form, "B", Log);
    // Deleting an owned component directly must take it off the owner's list, or the form would
    // delete it a second time at the end of the test.
    delete A;
    ASSERT_EQ(Form.ComponentCount(), 1);
    EXPECT_EQ(Form.Components(0), B);
    EXPECT_EQ(Form.FindComponent("A"), nullptr);
    EXPECT_FALSE(Logged("~A destroying"));
}

TEST_F(ComponentTest, ComponentsIndexIsBoundsChecked) {
    TProbe Form(nullptr, "Form", Log);
    new TProbe(&Form, "Edit", Log);
    // With one component only index 0 is valid, so both neighbours of the range are tried.
    EXPECT_THROW(Form.Components(-1), EListError);
    EXPECT_THROW(Form.Components(1), EListError);
    EXPECT_EQ(Form.FindComponent("EDIT"), Form.Components(0));
    // An empty name matches nothing, since nameless components cannot be told apart by it.
    EXPECT_EQ(Form.FindComponent(""), nullptr);
}

TEST_F(ComponentTest, InsertComponentMovesOwnershipAndRemoveComponentReleasesIt) {
    TProbe First(nullptr, "First", Log);
    TProbe Second(nullptr, "Second", Log);
    auto* C = new TProbe(&First, "C", Log);
    // Inserting a component that already has an owner moves it: First must let go, or both owners
    // would delete it.
    Second.InsertComponent(C);
    EXPECT_EQ(C->Owner(), &Second);
    EXPECT_EQ(First.ComponentCount(), 0);
    EXPECT_EQ(Second.FindComponent("C"), C);

    Second.RemoveComponent(C);
    EXPECT_EQ(C->Owner(), nullptr);
    EXPECT_EQ(Second.ComponentCount(), 0);
    std::unique_ptr<TProbe> Released(C);  // nobody owns it any more
}

TEST_F(ComponentTest, OwnershipCannotFormACycle) {
    TProbe Root(nullptr, "Root", Log);
    auto* Child = new TProbe(&Root, "Child", Log);
    auto* Grandchild = new TProbe(Child, "Grandchild", Log);
    // The chain is Root, Child, Grandchild. The three attempts cover a component owning itself,
    // its owner's owner and its direct owner; a cycle would leave no component outside it to start
    // the destruction.
    EXPECT_THROW(Root.InsertComponent(&Root), EInvalidOperation);
    EXPECT_THROW(Grandchild->InsertComponent(&Root), EInvalidOperation);
    EXPECT_THROW(Grandchild->InsertComponent(Child), EInvalidOperation);
    EXPECT_EQ(Child->Owner(), &Root);
    EXPECT_EQ(Grandchild->Owner(), Child);
}

TEST_F(ComponentTest, InvalidNameIsRefusedWithTheNameInTheMessage) {
    TProbe C(nullptr, "Valid", Log);
    // The cases are a leading digit, a blank, a dash, a dot and a letter outside ASCII, here as
    // its two UTF-8 bytes.
    for (const char* Bad : {"1st", "two words", "dash-ed", "dot.ted", "T\xC3\xA4st"}) {
        try {
            C.Name = Bad;
            ADD_FAILURE() << "accepted " << Bad;
        } catch (const EComponentError& E) {
            EXPECT_NE(E.Message.find(AnsiString("'") + Bad + "'"), AnsiString::npos) << E.Message;
        }
        // A refused name must leave the old one in place, so the check has to come before the
        // assignment.
        EXPECT_EQ(C.GetName(), "Valid");
    }
    C.Name = "";  // components may be nameless
    EXPECT_EQ(C.GetName(), "");
}

TEST_F(ComponentTest, NameIsUniqueAmongTheOwnersComponents) {
    TProbe Form(nullptr, "Form", Log);
    auto* A = new TProbe(&Form, "Table1", Log);
    auto* B = new TProbe(&Form, "Other", Log);
    try {
        B->Name = "TABLE1";  // names compare case-insensitively
        ADD_FAILURE() << "duplicate accepted";
    } catch (const EComponentError& E) {
        EXPECT_NE(E.Message.find("TABLE1"), AnsiString::npos) << E.Message;
    }
    EXPECT_EQ(B->GetName(), "Other");

    // The search for a name that is taken has to skip the component itself, because "table1"
    // equals its present name when case is ignored.
    A->Name = "table1";  // a component may change the case of its own name
    EXPECT_EQ(A->GetName(), "table1");
    new TProbe(&Form, "", Log);
    new TProbe(&Form, "", Log);  // any number of nameless ones
    TProbe Elsewhere(nullptr, "Table1", Log);  // other owners do not matter
    // The four are A, B and the two nameless ones; Elsewhere has no owner and is not counted.
    EXPECT_EQ(Form.ComponentCount(), 4);
}

TEST_F(ComponentTest, InsertingAComponentWhoseNameIsTakenFailsAndLeavesItWhereItWas) {
    TProbe First(nullptr, "First", Log);
    TProbe Second(nullptr, "Second", Log);
    auto* Mine = new TProbe(&First, "Query1", Log);
    new TProbe(&Second, "Query1", Log);
    // The name clash must be found before the component leaves First. Otherwise a failed insert
    // would leave it with no owner, and nothing would delete it.
    EXPECT_THROW(Second.InsertComponent(Mine), EComponentError);
    EXPECT_EQ(Mine->Owner(), &First);
    EXPECT_EQ(First.ComponentCount(), 1);
    EXPECT_EQ(Second.ComponentCount(), 1);
}

// Free notification: whatever is destroyed first, a surviving referrer has dropped its
// reference, and nobody is told anything after its own destruction (the sanitizer build turns
// a notification of a destroyed referrer into a failure).
TEST_F(ComponentTest, ReferencedComponentDestroyedFirstClearsTheReference) {
    auto* Target = new TProbe(nullptr, "Target", Log);
    TProbe Referrer(nullptr, "Referrer", Log);
    // Neither component owns the other, so free notification is the only link that can clear the
    // reference.
    Referrer.SetRef(Target);
    delete Target;
    EXPECT_EQ(Referrer.Ref, nullptr);
    EXPECT_TRUE(Logged("Referrer drops Target"));
}

TEST_F(ComponentTest, ReferrerDestroyedFirstIsNotToldLater) {
    auto* Target = new TProbe(nullptr, "Target", Log);
    auto* Referrer = new TProbe(nullptr, "Referrer", Log);
    Referrer->SetRef(Target);
    // Destroying the referrer must also strike it from Target's list, or the next delete would
    // call into freed memory.
    delete Referrer;
    delete Target;
    EXPECT_FALSE(Logged("Referrer drops Target"));
}

TEST_F(ComponentTest, ReferenceBetweenSiblingsSurvivesTheOwnersDestructionInEitherCreationOrder) {
    // DestroyComponents works from the last component back, so the order of creation decides which
    // sibling goes first. The two rounds cover the target going before its referrer and after it.
    for (bool ReferrerFirst : {true, false}) {
        // Without this the second round could pass on entries left by the first.
        Log.clear();
        auto* Form = new TProbe(nullptr, "Form", Log);
        TProbe* Referrer = nullptr;
        TProbe* Target = nullptr;
        if (ReferrerFirst) {
            Referrer = new TProbe(Form, "Referrer", Log);
            Target = new TProbe(Form, "Target", Log);
        } else {
            Target = new TProbe(Form, "Target", Log);
            Referrer = new TProbe(Form, "Referrer", Log);
        }
        Referrer->SetRef(Target);
        delete Form;
        EXPECT_TRUE(Logged("~Referrer destroying")) << ReferrerFirst;
        EXPECT_TRUE(Logged("~Target destroying")) << ReferrerFirst;
    }
}

TEST_F(ComponentTest, SiblingDestroyedAloneIsDroppedByTheOtherSibling) {
    TProbe Form(nullptr, "Form", Log);
    auto* Referrer = new TProbe(&Form, "Referrer", Log);
    auto* Target = new TProbe(&Form, "Target", Log);
    Referrer->SetRef(Target);
    // The form stays alive, so the reference must be cleared by the target's own destruction and
    // not by the owner's.
    delete Target;
    EXPECT_EQ(Referrer->Ref, nullptr);
    EXPECT_EQ(Form.ComponentCount(), 1);
}

TEST_F(ComponentTest, ReferenceToAnOwnedComponent) {
    // The referrer destroys its own target: its reference is dropped no later than the target goes.
    auto* Referrer = new TProbe(nullptr, "Referrer", Log);
    auto* Target = new TProbe(Referrer, "Target", Log);
    Referrer->SetRef(Target);
    // Referrer is linked to Target twice here, as its owner and through free notification, and a
    // single delete must undo both links.
    delete Target;
    EXPECT_EQ(Referrer->Ref, nullptr);
    auto* Again = new TProbe(Referrer, "Again", Log);
    Referrer->SetRef(Again);
    // The TProbe part of Referrer is destroyed before the base class deletes Again, so Again's end
    // must not depend on that part.
    delete Referrer;
    EXPECT_TRUE(Logged("~Again destroying"));
}

TEST_F(ComponentTest, ReferenceToTheOwner) {
    auto* Owner = new TProbe(nullptr, "Owner", Log);
    auto* Referrer = new TProbe(Owner, "Referrer", Log);
    Referrer->SetRef(Owner);
    delete Owner;  // the owned referrer is told before it is destroyed itself
    const auto Dropped = std::find(Log.begin(), Log.end(), "Referrer drops Owner");
    const auto Gone = std::find(Log.begin(), Log.end(), "~Referrer destroying");
    ASSERT_NE(Dropped, Log.end());
    // These are iterators into one vector, so "less than" means logged earlier.
    EXPECT_LT(Dropped, Gone);
}

TEST_F(ComponentTest, RemoveFreeNotificationEndsTheLinkOnBothSides) {
    auto* Target = new TProbe(nullptr, "Target", Log);
    auto* Referrer = new TProbe(nullptr, "Referrer", Log);
    Referrer->SetRef(Target);
    Referrer->RemoveFreeNotification(Target);
    delete Target;
    // Only the pointer value is compared; the target no longer exists and Ref must not be
    // followed. The next line clears it before the probe is used again.
    EXPECT_EQ(Referrer->Ref, Target);  // no longer told
    Referrer->Ref = nullptr;
    Target = new TProbe(nullptr, "Target", Log);
    Referrer->SetRef(Target);
    Target->RemoveFreeNotification(Referrer);  // either side may end it
    delete Referrer;
    delete Target;
    EXPECT_FALSE(Logged("Referrer drops Target"));
}

TEST_F(ComponentTest, DesigningReachesOwnedAndLaterInsertedComponents) {
    TProbe Form(nullptr, "Form", Log);
    auto* Before = new TProbe(&Form, "Before", Log);
    // The flag is passed down to components already owned, and one inserted later takes it from
    // its owner, so neither order of building a form leaves a component out.
    Form.SetDesigning(true);
    auto* After = new TProbe(&Form, "After", Log);
    EXPECT_TRUE(Before->ComponentState().Contains(csDesigning));
    EXPECT_TRUE(After->ComponentState().Contains(csDesigning));
    Form.SetDesigning(false);
    EXPECT_FALSE(After->ComponentState().Contains(csDesigning));
}

TEST_F(ComponentTest, LoadingEndsWithLoaded) {
    TProbe C(nullptr, "C", Log);
    C.EndLoading();
    // Loaded runs only when EndLoading ends a loading that was begun, so a stray call has no
    // effect.
    EXPECT_EQ(C.LoadedCalls, 0);  // not loading: nothing to finish
    C.BeginLoading();
    EXPECT_TRUE(C.ComponentState().Contains(csLoading));
    C.EndLoading();
    EXPECT_FALSE(C.ComponentState().Contains(csLoading));
    EXPECT_EQ(C.LoadedCalls, 1);
}

TEST(ClassTests, IsAndAsFollowTheClassLine) {
    std::vector<AnsiString> Log;
    TProbe Probe(nullptr, "Probe", Log);
    // Going through a TObject pointer makes the checks depend on the class of the object and not
    // on the declared type.
    TObject* Obj = &Probe;
    EXPECT_TRUE(Obj->Is<TComponent>());
    EXPECT_FALSE(Obj->Is<TStringList>());
    EXPECT_EQ(As<TProbe>(Obj), &Probe);
    EXPECT_THROW(As<TStringList>(Obj), EInvalidCast);
    // A null pointer passes through As as null; only an object of the wrong class raises. The cast
    // merely gives the null a type for the template.
    EXPECT_EQ(As<TProbe>(static_cast<TObject*>(nullptr)), nullptr);
    EXPECT_EQ(Probe.ClassName(), "TComponent");  // TProbe declares no class information of its own
    EXPECT_TRUE(Probe.InheritsFrom(TPersistent::StaticClass()));
    EXPECT_FALSE(Probe.InheritsFrom(TStrings::StaticClass()));
}

TEST(ClassTests, PersistentAssignOfUnrelatedClassesRaisesConvertError) {
    TStringList Strings;
    TComponent Component(nullptr);
    try {
        // A string list cannot take its content from a plain component. The error has to name both
        // the source and the target class, as either may be the wrong one.
        Strings.Assign(&Component);
        FAIL();
    } catch (const EConvertError& E) {
        EXPECT_NE(E.Message.find("TComponent"), AnsiString::npos) << E.Message;
        EXPECT_NE(E.Message.find("TStringList"), AnsiString::npos) << E.Message;
    }
}

}  // namespace

TEST(ComponentGuard, ForgetsTheComponentWhenItIsDestroyed) {
    auto* Owner = new TComponent(nullptr);
    auto* Held = new TComponent(Owner);
    TComponentGuard Guard(Held);
    TComponentGuard Empty(nullptr);
    EXPECT_EQ(Guard.Get(), Held);
    // A guard made from null tests false from the start, the same answer as one whose component
    // has been destroyed.
    EXPECT_FALSE(Empty);
    delete Owner;  // takes Held with it
    EXPECT_FALSE(Guard);
    auto* Kept = new TComponent(nullptr);
    {
        TComponentGuard Short(Kept);
    }
    delete Kept;  // the guard that went first left no notification behind
}
