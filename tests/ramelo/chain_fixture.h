// A small sales database (customers, their orders, the orders' items) in a temporary file or
// on the test server, the master-detail chain of tables over it, and a TRameloView showing the chain.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <vcl/imglist.h>
#include <vcldb/memdataset.h>

#include "ramelo.h"
#include "testdatabase.h"

namespace rametest {

using namespace vcl;
using namespace ramelo;

// Ada has orders 10 (items 100-102) and 11 (no items); Bob has none; Cy has order 12 (item 120).
inline const char* const SalesScript = R"(
CREATE TABLE customers (id %KEY%, name TEXT, city TEXT);
CREATE TABLE orders (id %KEY%, customer_id INTEGER, placed TEXT, total REAL);
CREATE INDEX orders_by_customer ON orders (customer_id);
CREATE TABLE items (id %KEY%, order_id INTEGER, product TEXT, qty INTEGER);
CREATE INDEX items_by_order ON items (order_id);
INSERT INTO customers VALUES (1, 'Ada', 'Leeds'), (2, 'Bob', 'York'), (3, 'Cy', 'Hull');
INSERT INTO orders VALUES (10, 1, '2026-01-05', 30.5), (11, 1, '2026-02-01', 0), (12, 3, '2026-03-09', 12);
INSERT INTO items VALUES (100, 10, 'Tea', 2), (101, 10, 'Cups', 4), (102, 10, 'Tray', 1), (120, 12, 'Jam', 3);
)";

// Records the begin and end notifications the tree announces, as "+expand", "-expand", ...
class TFireLog : public TObject {
public:
    std::vector<std::string> Entries;
    void Fire(TObject*, TRameloViewAction Action, bool BeginPhase) {
        static const char* const Names[] = {"none", "expand", "collapse", "delete", "cut", "copy"};
        Entries.push_back(std::string(BeginPhase ? "+" : "-") + (Action <= tvpCopySelect ? Names[Action] : "other"));
    }
};

class ChainTest : public ::testing::Test {
protected:
    explicit ChainTest(const char* Script = SalesScript, const char* Driver = "SQLITE") : Db(Driver, Script) {}

    void SetUp() override {
        if (!Db.Ready()) GTEST_SKIP() << "no PostgreSQL server for the tests";
        Form = std::make_unique<TComponent>(nullptr);
        Customers = MakeTable("customers", nullptr, "", "");
        CustomersSource = MakeSource(Customers);
        Orders = MakeTable("orders", CustomersSource, "id", "customer_id");
        OrdersSource = MakeSource(Orders);
        Items = MakeTable("items", OrdersSource, "id", "order_id");
        ItemsSource = MakeSource(Items);
        Boxes = new TImageList(Form.get());
        for (const char* G : {"  ", "[]", "[x]"}) Boxes->AddGlyph(G);
        Tree = MakeTree<TRameloView>();
    }

    TTable* MakeTable(const char* Name, TDataSource* Master, const char* MasterFields, const char* IndexFields) {
        auto* T = new TTable(Form.get());
        T->DatabaseName = Db.Path();
        T->TableName = Name;
        if (*IndexFields) T->IndexFieldNames = IndexFields;
        if (Master) {
            T->MasterSource = Master;
            T->MasterFields = MasterFields;
        }
        T->Open();
        return T;
    }

    TDataSource* MakeSource(TDataSet* D) {
        auto* S = new TDataSource(Form.get());
        S->DataSet = D;
        return S;
    }

    // A tree on the items chain with check boxes, its window created (so it has its root).
    template <class T>
    T* MakeTree() {
        auto* V = new T(Form.get());
        V->SetBounds(0, 0, 320, 480);
        V->StateImages = Boxes;
        V->RootText = "Sales";
        V->LastDataSource = ItemsSource;
        V->OnFireAction = TFireActionEvent(&Fired, &TFireLog::Fire);
        V->HandleNeeded();
        return V;
    }

    TRameloNode* Root() const { return static_cast<TRameloNode*>(Tree->Items->GetFirstNode()); }
    static TRameloNode* Child(TTreeNode* Parent, int Index) { return static_cast<TRameloNode*>(Parent->Item(Index)); }
    static std::vector<std::string> Texts(TTreeNode* Parent) {
        std::vector<std::string> R;
        for (TTreeNode* C = Parent->getFirstChild(); C; C = C->getNextSibling()) R.emplace_back(C->Text());
        return R;
    }
    static std::vector<std::string> TextsOf(std::initializer_list<const TTreeNode*> Nodes) {
        std::vector<std::string> R;
        for (const TTreeNode* N : Nodes) R.emplace_back(N->Text());
        return R;
    }
    // Node texts of the tree's checked-nodes list, in list order.
    std::vector<std::string> Checked() const {
        std::vector<std::string> R;
        TList* L = Tree->Get_SelectedNodes();
        for (int I = 0; I < L->Count(); ++I) R.emplace_back(static_cast<TTreeNode*>(L->Get(I))->Text());
        return R;
    }
    static int Id(TDataSet* D) { return D->FieldByName("id")->AsInteger(); }

    // A left press and release at a point of the tree, with MK_ flags added to the left button.
    void LeftClick(TPoint P, WPARAM Extra = 0) {
        Tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON | Extra, MAKELPARAM(P.X, P.Y));
        Tree->Perform(WM_LBUTTONUP, Extra, MAKELPARAM(P.X, P.Y));
    }
    static TPoint CenterOf(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }
    void ClickBox(TRameloNode* N, WPARAM Extra = 0) { LeftClick(CenterOf(N->Get_StateIconRect()), Extra); }
    void Space() { Tree->Perform(WM_CHAR, ' ', 0); }
    void Key(WORD VK) {
        Tree->Perform(WM_KEYDOWN, VK, 0);
        Tree->Perform(WM_KEYUP, VK, 0);
    }
    // A point on the node's expand button, found by the tree's own hit test.
    TPoint ButtonOf(TTreeNode* N) const {
        const TRect Row = N->DisplayRect(false);
        for (int X = 0; X < Tree->ClientWidth(); ++X)
            if (Tree->GetHitTestInfoAt(X, Row.Top).Contains(htOnButton) && Tree->GetNodeAt(X, Row.Top) == N)
                return TPoint{X, Row.Top + Row.Height() / 2};
        ADD_FAILURE() << "no expand button on the row of " << N->Text();
        return TPoint{-1, -1};
    }
    void ClickButton(TTreeNode* N) { LeftClick(ButtonOf(N)); }

    vcltest::TTestDatabase Db;
    TFireLog Fired;
    std::unique_ptr<TComponent> Form;
    TTable* Customers = nullptr;
    TTable* Orders = nullptr;
    TTable* Items = nullptr;
    TDataSource* CustomersSource = nullptr;
    TDataSource* OrdersSource = nullptr;
    TDataSource* ItemsSource = nullptr;
    TImageList* Boxes = nullptr;
    TRameloView* Tree = nullptr;
};

}  // namespace rametest
