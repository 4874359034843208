// Tests of class information: published-property lists, generic property access, the class registry and factories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "vcl/lists.h"
#include "vcl/typinfo.h"

using namespace vcl;

namespace typinfo_test {

enum TProbeShape : std::uint8_t { psCircle, psSquare, psTriangle };
using TProbeShapes = TSet<TProbeShape, std::uint8_t>;

}  // namespace typinfo_test

// The names must stand in the order of the enumerators, because a name is matched to a value by
// its position: "psTriangle" is third and so stands for 2.
VCL_ENUM_NAMES(typinfo_test::TProbeShape, "psCircle", "psSquare", "psTriangle");

namespace typinfo_test {

// One published property of each form: a plain field, a proxy with a setter, an enumeration,
// a set, a class reference and an event.
class TPropertyProbe : public TComponent {
    VCL_DECLARE_CLASS(TPropertyProbe)
public:
    explicit TPropertyProbe(TComponent* AOwner) : TComponent(AOwner) {}

    int Count = 0;
    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(const AnsiString& Value) {
        FCaption = Value;
        ++CaptionSets;
    }
    // Assigning to Caption calls SetCaption and reading it calls GetCaption, both on the object
    // whose address is handed over here.
    TProperty<AnsiString, TPropertyProbe, &TPropertyProbe::GetCaption, &TPropertyProbe::SetCaption> Caption{this};
    TProbeShape Shape = psCircle;
    TProbeShapes Shapes;
    TComponent* Buddy = nullptr;
    TNotifyEvent OnPoke;

    // Raised by SetCaption alone, so a test can tell a write through the setter from one that
    // reached FCaption directly.
    int CaptionSets = 0;

private:
    AnsiString FCaption;
};

// Adds a property and gives the inherited Count a setter.
class TPropertyProbeChild : public TPropertyProbe {
    VCL_DECLARE_CLASS(TPropertyProbeChild)
public:
    using TPropertyProbe::TPropertyProbe;

    // The qualification is essential. Inside this class a plain Count means the proxy below, whose
    // getter is this very method, so leaving out the class name would recurse without end.
    // SetCount needs it for the same reason.
    int GetCount() const { return TPropertyProbe::Count; }
    void SetCount(int Value) { TPropertyProbe::Count = Value < 0 ? 0 : Value; }
    // Hides the inherited field but does not replace it: the field still holds the number, and
    // code that works with the object as a TPropertyProbe still writes it without the limit at
    // zero.
    TProperty<int, TPropertyProbeChild, &TPropertyProbeChild::GetCount, &TPropertyProbeChild::SetCount> Count{this};
    bool Armed = false;
};

// The order of these entries is the order in which Properties() lists them, and tests below pick
// entries by index. Inserting or moving one means adjusting those tests.
VCL_CLASS_BEGIN(TPropertyProbe, TComponent)
    Published("Count", &TPropertyProbe::Count);
    Published("Caption", &TPropertyProbe::Caption);
    Published("Shape", &TPropertyProbe::Shape);
    Published("Shapes", &TPropertyProbe::Shapes);
    Published("Buddy", &TPropertyProbe::Buddy);
    // The event's type name is passed as text here, and the listing test expects exactly this name
    // back.
    Published("OnPoke", &TPropertyProbe::OnPoke, "TNotifyEvent");
VCL_CLASS_END(TPropertyProbe, TComponent)

VCL_CLASS_BEGIN(TPropertyProbeChild, TPropertyProbe)
    Published("Armed", &TPropertyProbeChild::Armed);
    // Published after Armed on purpose: the list must still show Count in the place it has in the
    // parent, not at the end.
    Published("Count", &TPropertyProbeChild::Count);
VCL_CLASS_END(TPropertyProbeChild, TPropertyProbe)

class THandler : public TObject {
public:
    // Keeps the senders in order of the calls, so a test can check both that the event fired and
    // which object it passed.
    void Poke(TObject* Sender) { Poked.push_back(Sender); }
    std::vector<TObject*> Poked;
};

namespace {

struct PropCase {
    const char* Name;
    TTypeKind Kind;
    const char* TypeName;
};

// Name and Tag come first because TComponent publishes them, which puts the probe's own properties
// at index 2 and above. Thus index 4 is Shape and index 6 is Buddy in the checks after the loop.
TEST(PublishedProperties, ListedParentFirstInDeclarationOrder) {
    const std::vector<PropCase> Expected = {
        {"Name", tkString, "AnsiString"}, {"Tag", tkInt64, "Int64"},
        {"Count", tkInteger, "Integer"},  {"Caption", tkString, "AnsiString"},
        {"Shape", tkEnumeration, "TProbeShape"}, {"Shapes", tkSet, "set of TProbeShape"},
        {"Buddy", tkClass, "TComponent"}, {"OnPoke", tkMethod, "TNotifyEvent"},
    };
    const std::vector<const TPropInfo*> Props = TPropertyProbe::StaticClass()->Properties();
    // This has to be fatal: the loop and the fixed indexes below would read past the end of a
    // shorter list.
    ASSERT_EQ(Props.size(), Expected.size());
    for (std::size_t I = 0; I < Props.size(); ++I) {
        EXPECT_EQ(Props[I]->Name, Expected[I].Name) << I;
        EXPECT_EQ(Props[I]->Kind, Expected[I].Kind) << Expected[I].Name;
        EXPECT_EQ(Props[I]->TypeName, Expected[I].TypeName) << Expected[I].Name;
    }
    EXPECT_EQ(Props[6]->ClassRef, TComponent::StaticClass());
    const std::vector<AnsiString> ShapeNames(Props[4]->EnumNames->begin(), Props[4]->EnumNames->end());
    EXPECT_EQ(ShapeNames, (std::vector<AnsiString>{"psCircle", "psSquare", "psTriangle"}));
}

TEST(PublishedProperties, RedeclaredPropertyTakesTheAncestorsPlace) {
    std::vector<AnsiString> Names;
    for (const TPropInfo* P : TPropertyProbeChild::StaticClass()->Properties()) Names.push_back(P->Name);
    EXPECT_EQ(Names, (std::vector<AnsiString>{"Name", "Tag", "Count", "Caption", "Shape", "Shapes", "Buddy", "OnPoke",
                                              "Armed"}));
    TPropertyProbeChild Child(nullptr);
    // The property is found by name on the object's real class, so -5 passes through SetCount and
    // is stored as 0. The parent's entry would have written -5 straight into the field.
    SetPropValue(Child, "Count", Variant(-5));  // through the child's setter
    EXPECT_EQ(Child.GetCount(), 0);
    // Comparing pointers shows that the lookup returns the very entry in the list at index 2, the
    // child's redeclared Count, and that letter case does not matter.
    EXPECT_EQ(TPropertyProbeChild::StaticClass()->FindProperty("count"), TPropertyProbeChild::StaticClass()->Properties()[2]);
}

TEST(PublishedProperties, SetterRunsOnAssignmentAndThroughSetPropValue) {
    TPropertyProbe Probe(nullptr);
    Probe.Caption = "Root";
    EXPECT_EQ(Probe.CaptionSets, 1);
    EXPECT_EQ(Probe.Caption, "Root");
    SetPropValue(Probe, "Caption", Variant("Other"));
    EXPECT_EQ(Probe.CaptionSets, 2);
    EXPECT_EQ(Probe.GetCaption(), "Other");
    EXPECT_EQ(GetPropValue(Probe, "caption").AsString(), "Other");  // names ignore case
    // The exception comes from the Name setter and passes through SetPropValue unchanged; a blank
    // is not allowed in a component name.
    EXPECT_THROW(SetPropValue(Probe, "Name", Variant("not valid")), EComponentError);  // TComponent's setter
}

// The variant is converted to the property's type, so the text "12" arrives as a number and
// "twelve" raises the variant's own error. The value 1 << 40 shows that Tag is not cut down to 32
// bits on the way.
TEST(PublishedProperties, PlainFieldsReadAndWriteThroughVariants) {
    TPropertyProbe Probe(nullptr);
    SetPropValue(Probe, "Count", Variant("12"));
    EXPECT_EQ(Probe.Count, 12);
    SetPropValue(Probe, "Tag", Variant(std::int64_t{1} << 40));
    EXPECT_EQ(Probe.Tag, std::intptr_t{1} << 40);
    EXPECT_EQ(GetPropValue(Probe, "Count"), Variant(12));
    EXPECT_THROW(SetPropValue(Probe, "Count", Variant("twelve")), EVariantError);
    // A set travels as its raw value: 5 is 1 + 4, bits 0 and 2, which are psCircle and psTriangle.
    SetPropValue(Probe, "Shapes", Variant(5));
    EXPECT_EQ(Probe.Shapes, (TProbeShapes{psCircle, psTriangle}));
    EXPECT_EQ(GetPropValue(Probe, "Shapes").AsInteger(), 5);
}

TEST(PublishedProperties, EnumerationTakesANameOrANumberOfOneOfItsValues) {
    TPropertyProbe Probe(nullptr);
    SetPropValue(Probe, "Shape", Variant("psTriangle"));
    EXPECT_EQ(Probe.Shape, psTriangle);
    SetPropValue(Probe, "Shape", Variant("PSSQUARE"));
    EXPECT_EQ(Probe.Shape, psSquare);
    SetPropValue(Probe, "Shape", Variant(0));
    EXPECT_EQ(Probe.Shape, psCircle);
    EXPECT_EQ(GetPropValue(Probe, "Shape"), Variant(0));
    // 3 is one past psTriangle, the last value, and -1 is one below the first. Whether number or
    // name, the refused value must appear in the message.
    for (const Variant& Bad : {Variant(3), Variant(-1), Variant("psHexagon")}) {
        try {
            SetPropValue(Probe, "Shape", Bad);
            // A non-fatal failure, so that the remaining bad values are still tried.
            ADD_FAILURE() << "accepted " << Bad.AsString();
        } catch (const EConvertError& E) {
            EXPECT_NE(E.Message.find(Bad.AsString()), AnsiString::npos) << E.Message;
        }
    }
    // The refused values must leave the property as it was, at the psCircle set before the loop.
    EXPECT_EQ(Probe.Shape, psCircle);
}

TEST(PublishedProperties, ClassReferenceTakesObjectsOfTheDeclaredClass) {
    TPropertyProbe Probe(nullptr);
    TComponent Other(nullptr);
    SetObjectProp(Probe, "Buddy", &Other);
    EXPECT_EQ(Probe.Buddy, &Other);
    EXPECT_EQ(GetObjectProp(Probe, "Buddy"), &Other);
    TStringList NotAComponent;
    // A string list is an object but not a TComponent, the class declared for Buddy. The check is
    // made when the property is set, since the field would otherwise hold a pointer of the wrong
    // type.
    EXPECT_THROW(SetObjectProp(Probe, "Buddy", &NotAComponent), EInvalidCast);
    SetObjectProp(Probe, "Buddy", nullptr);
    EXPECT_EQ(Probe.Buddy, nullptr);
}

TEST(PublishedProperties, EventIsStoredAndRestoredAsAMethod) {
    TPropertyProbe Probe(nullptr);
    THandler Handler;
    const TNotifyEvent Bound(&Handler, &THandler::Poke);
    SetMethodProp(Probe, "OnPoke", Bound);
    // Fatal, because the next line calls the event.
    ASSERT_TRUE(Probe.OnPoke.Assigned());
    Probe.OnPoke(&Probe);
    EXPECT_EQ(Handler.Poked, std::vector<TObject*>{&Probe});
    // The getter returns the untyped object-and-method pair, so the typed event is viewed as its
    // TMethod base for the comparison. Writing an empty TMethod afterwards clears the event.
    EXPECT_EQ(GetMethodProp(Probe, "OnPoke"), static_cast<const TMethod&>(Bound));
    SetMethodProp(Probe, "OnPoke", TMethod());
    EXPECT_FALSE(Probe.OnPoke.Assigned());
}

// An unknown name and a known property of the wrong kind raise the same class. Variant access
// refuses object and event properties, and the object and event getters refuse properties of other
// kinds.
TEST(PublishedProperties, UnknownPropertyOrWrongKindRaisesInvalidOperation) {
    TPropertyProbe Probe(nullptr);
    try {
        GetPropValue(Probe, "Colour");
        FAIL();
    } catch (const EInvalidOperation& E) {
        EXPECT_NE(E.Message.find("Colour"), AnsiString::npos) << E.Message;
    }
    EXPECT_THROW(GetPropValue(Probe, "Buddy"), EInvalidOperation);
    EXPECT_THROW(GetObjectProp(Probe, "Count"), EInvalidOperation);
    EXPECT_THROW(GetMethodProp(Probe, "Caption"), EInvalidOperation);
    EXPECT_THROW(SetPropValue(Probe, "OnPoke", Variant(1)), EInvalidOperation);
}

// An unknown name gives a null pointer, not an exception, so callers have to test the result.
// Comparing pointers works because a class has one metaclass object, the one StaticClass returns.
TEST(ClassRegistry, FindsClassesByNameIgnoringCase) {
    EXPECT_EQ(FindClass("TPropertyProbe"), TPropertyProbe::StaticClass());
    EXPECT_EQ(FindClass("tpropertyprobechild"), TPropertyProbeChild::StaticClass());
    EXPECT_EQ(FindClass("TComponent"), TComponent::StaticClass());
    EXPECT_EQ(FindClass("TStringList"), TStringList::StaticClass());
    EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
    const std::vector<const TMetaClass*> All = RegisteredClasses();
    EXPECT_NE(std::find(All.begin(), All.end(), TPropertyProbe::StaticClass()), All.end());
}

TEST(ClassRegistry, MetaclassFactoryCreatesAnOwnedComponentOfItsClass) {
    TComponent Owner(nullptr);
    const TMetaClass* Meta = FindClass("TPropertyProbeChild");
    ASSERT_NE(Meta, nullptr);
    ASSERT_TRUE(Meta->CanCreate());
    TComponent* Made = Meta->Create(&Owner);
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Made->Owner(), &Owner);
    // The call goes through a TComponent pointer, yet the object must report the child class it
    // was created as.
    EXPECT_EQ(Made->ClassType(), Meta);
    EXPECT_EQ(Made->ClassName(), "TPropertyProbeChild");
    EXPECT_TRUE(Made->Is<TPropertyProbe>());
    EXPECT_TRUE(Meta->InheritsFrom(TPropertyProbe::StaticClass()));
    EXPECT_FALSE(TPropertyProbe::StaticClass()->InheritsFrom(Meta));
    EXPECT_EQ(Meta->ClassParent(), TPropertyProbe::StaticClass());

    const TMetaClass* Strings = FindClass("TStringList");  // not a component: no factory
    EXPECT_FALSE(Strings->CanCreate());
    EXPECT_EQ(Strings->Create(&Owner), nullptr);
    // The refused creation must not have added anything to the owner, so the one component made
    // above remains the whole count.
    EXPECT_EQ(Owner.ComponentCount(), 1);
}

}  // namespace
}  // namespace typinfo_test
