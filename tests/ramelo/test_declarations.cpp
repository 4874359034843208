// The component's public types: action-set bits, the exception classes, the check-box state
// indexes, and the defaults and published properties of a new tree.
#include <gtest/gtest.h>

#include "ramelo.h"

using namespace vcl;
using namespace ramelo;

// The expected raw values fix each action's ordinal: 6 is 2 + 4, so expand and collapse hold bits
// 1 and 2, and 56 is 8 + 16 + 32, so delete, cut and copy fill bits 3 to 5. Reordering the
// enumeration breaks these numbers.
TEST(ActionSet, MemberNIsBitN) {
    struct Case {
        TRameloViewActions Set;
        std::uint16_t Raw;
    };
    const Case Cases[] = {
        {{}, 0},
        {{tvpNoAction}, 1},
        {{tvpExpandNode, tvpCollapseNode}, 6},
        {{tvpDeleteSelect, tvpCutSelect, tvpCopySelect}, 56},
        {{tvpChangeSelect, tvpRefreshSelect}, 640},
        {{tvpInsertNew}, 1024},
    };
    for (const Case& C : Cases) EXPECT_EQ(C.Set.Raw(), C.Raw);
    // Bit 10, used by tvpInsertNew, does not fit in one byte, so the set takes two while a single
    // action or strategy stays one byte wide.
    static_assert(sizeof(TRameloViewActions) == 2);
    static_assert(sizeof(TTreeSelectStrategy) == 1 && sizeof(TRameloViewAction) == 1);
}

TEST(Exceptions, AreDatabaseErrorsWithTheirFixedMessages) {
    // Catching by reference to the base class proves the derivation. An exception of another type
    // leaves the lambda and fails the test, and the fallback text is returned when Raise comes
    // back without throwing.
    auto CaughtMessage = [](auto Raise) -> std::string {
        try {
            Raise();
        } catch (const EDatabaseError& E) {
            return E.Message;
        }
        return "not caught as a database error";
    };
    EXPECT_EQ(CaughtMessage([] { throw ERameloWorkingTableError(SNeedTableName); }), "Need table name information");
    EXPECT_EQ(CaughtMessage([] { throw ERameloIndexNeededError(SNeedIndexName); }), "Need an index name.");
    EXPECT_EQ(CaughtMessage([] { throw ERameloMasterFieldsError(SNeedMasterFields); }), "Need Masterfields information");
    EXPECT_EQ(CaughtMessage([] { throw ERameloInvalidLevelError(SInvalidLevel); }),
              "Level Index out of range. You're on a leaf node");
}

TEST(StateBoxArray, HoldsTheUncheckedThenTheCheckedIndex) {
    // A node's StateIndex takes these values, so the array turns a flag into an image index: false
    // gives 1, true gives 2.
    EXPECT_EQ(STATEBOXARRAY[0], 1);
    EXPECT_EQ(STATEBOXARRAY[1], 2);
}

TEST(NewTree, HasItsDefaultsAndNoNode) {
    TComponent Owner(nullptr);
    // The owner frees the tree when it goes out of scope, so the test does not delete it.
    auto* Tree = new TRameloView(&Owner);
    EXPECT_TRUE(Tree->AutoScroll);
    EXPECT_EQ(Tree->SeparatorString, " ");
    EXPECT_EQ(Tree->LastDataSource(), nullptr);
    EXPECT_EQ(Tree->RootText(), "");
    EXPECT_TRUE(Tree->QueryControl);
    EXPECT_EQ(Tree->DisplayStrategy, ndsOnVisible);
    EXPECT_EQ(Tree->SelectStrategy(), tssOneSelect);
    EXPECT_EQ(Tree->SelectBehaviour, tsbOneisNotMany);
    EXPECT_EQ(Tree->InsertStrategy, tisNoInsert);
    EXPECT_TRUE(Tree->ReadOnly());
    EXPECT_FALSE(Tree->OnTreeDBError.Assigned() || Tree->OnAskQuery.Assigned() || Tree->OnFireAction.Assigned() ||
                 Tree->OnTreeNodeAction.Assigned() || Tree->OnTreeViewAction.Assigned());
    EXPECT_EQ(Tree->ErrorCount() + Tree->MovedCount() + Tree->CopiedCount() + Tree->DeletedCount(), 0);
    EXPECT_EQ(Tree->PendingClipboardAction(), tvpNoAction);
    EXPECT_EQ(Tree->PopupPoint().X, 0);
    EXPECT_EQ(Tree->PopupPoint().Y, 0);
    EXPECT_EQ(Tree->LevelCount(), 0);
    EXPECT_EQ(Tree->Items->Count(), 0);
    EXPECT_EQ(Tree->ClassName(), "TRameloView");
}

TEST(NewTree, PublishesItsOwnPropertiesInOrderAfterTheTreeViewsOnes) {
    const std::vector<std::string> Own = {"AutoScroll",      "SeparatorString", "LastDataSource",   "RootText",
                                          "QueryControl",    "DisplayStrategy", "SelectStrategy",   "SelectBehaviour",
                                          "InsertStrategy",  "OnTreeDBError",   "OnAskQuery",       "OnFireAction",
                                          "OnTreeNodeAction", "OnTreeViewAction"};
    std::vector<std::string> Names;
    // OwnProperties gives just what a class declares itself, in order of declaration. The vector
    // comparison therefore fails on a moved name as well as on a missing one.
    for (const TPropInfo& P : TDBCommonTreeView::StaticClass()->OwnProperties()) Names.push_back(P.Name);
    EXPECT_EQ(Names, Own);
    // The classes above and below TDBCommonTreeView add no published properties, so a property
    // declared in either of them by mistake shows up here.
    EXPECT_TRUE(TRameloView::StaticClass()->OwnProperties().empty());
    EXPECT_TRUE(TDBBasicTreeView::StaticClass()->OwnProperties().empty());
    // The tree view's published properties stay published below the component's.
    EXPECT_NE(TRameloView::StaticClass()->FindProperty("Images"), nullptr);
    EXPECT_EQ(FindClass("TRameloView"), TRameloView::StaticClass());
}

TEST(NewTree, SetterRunsWhenAPropertyIsAssignedByName) {
    TComponent Owner(nullptr);
    auto* Tree = new TRameloView(&Owner);
    // The window must exist before the root text is assigned, because the check reads the text of
    // the first node and not the property.
    Tree->HandleNeeded();
    SetPropValue(*Tree, "RootText", Variant("Everything"));
    EXPECT_EQ(Tree->Items->GetFirstNode()->Text(), "Everything");
    // An enumerated property is assigned by the name of its value, so renaming an enumerator also
    // breaks callers that use strings.
    SetPropValue(*Tree, "SelectStrategy", Variant("tssMultiSelectOnLast"));
    EXPECT_EQ(Tree->SelectStrategy(), tssMultiSelectOnLast);
}
