// Record operations on the sales chain: a tree that logs the branches it rebuilds, a log of
// the operation events with the answers a test chooses, and the database read back through a
// connection of its own.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "chain_fixture.h"

namespace rametest {

// The first word of a node's text: the record's id.
inline std::string Label(const TTreeNode* N) {
    if (!N) return "-";
    const std::string_view T = N->Text();
    return std::string(T.substr(0, T.find(' ')));
}

// A tree that logs "refresh <id>" whenever it discards a node's children: in a delete, move or
// copy that happens only when a node is refreshed.
class TLoggingView : public TRameloView {
public:
    using TRameloView::TRameloView;
    std::vector<std::string>* Log = nullptr;

protected:
    void Build_Collapse(TTreeNode* Node) override {
        if (Log) Log->push_back("refresh " + (Node->Level() ? Label(Node) : std::string("root")));
        TRameloView::Build_Collapse(Node);
    }
};

// Logs the operation events in one sequence and answers them as told.
class TOpsLog : public TObject {
public:
    std::vector<std::string> Entries;
    bool RefuseOperation = false;
    std::set<std::string> Refuse;  // labels of the nodes OnTreeNodeAction refuses
    // What each OnTreeNodeAction was handed as TableFrom and TableAt, with the record each
    // stood on: "Items:101>Orders:11", "-" for none.
    std::vector<std::string> Tables;
    TDataAction Answer = daFail;
    // Runs in OnTreeNodeAction before a node's record is worked on, with the node's label.
    std::function<void(const std::string&)> BeforeNode;
    // The last database error offered, as its handler saw it; SQLState is "-" for an error
    // that is not the engine's.
    struct TOffer {
        std::string Message, Node, Table, SQLState;
        TRameloViewAction Action = tvpNoAction;
    } Offered;

    void Attach(TRameloView* T) {
        T->OnTreeViewAction = TTreeViewActionEvent(this, &TOpsLog::ViewAction);
        T->OnTreeNodeAction = TTreeNodeActionEvent(this, &TOpsLog::NodeAction);
        T->OnTreeDBError = TTreeDBErrorEvent(this, &TOpsLog::DBError);
        T->OnFireAction = TFireActionEvent(this, &TOpsLog::Fire);
        if (auto* L = dynamic_cast<TLoggingView*>(T)) L->Log = &Entries;
    }
    std::string Take() {
        std::string S;
        for (const std::string& E : Entries) S += (S.empty() ? "" : ", ") + E;
        Entries.clear();
        return S;
    }

    void ViewAction(TObject*, TRameloNode* NodeAt, TRameloViewAction, bool& Continue) {
        Entries.push_back("ask " + Label(NodeAt));
        Continue = !RefuseOperation;
    }
    void NodeAction(TObject*, TRameloNode* From, TRameloNode* At, TDataSet* TableFrom, TDataSet* TableAt,
                    TRameloViewAction, bool& Continue) {
        auto On = [](TDataSet* D) { return D ? D->GetName() + ":" + D->FieldByName("id")->AsString() : "-"; };
        Tables.push_back(On(TableFrom) + ">" + On(TableAt));
        Entries.push_back("node " + Label(From) + ">" + (At && At->Level() ? Label(At) : std::string("root")));
        Continue = !Refuse.count(Label(From));
        if (BeforeNode) BeforeNode(Label(From));
    }
    void DBError(TObject*, EDatabaseError* E, TRameloNode* NodeAt, TDataSet* Table, TRameloViewAction Action,
                 TDataAction& ErrAction) {
        const auto* Engine = dynamic_cast<EDBEngineError*>(E);
        Offered = {E->Message, Label(NodeAt), Table ? Table->GetName() : "-", Engine ? Engine->SQLState : "-", Action};
        Entries.push_back("error " + Offered.Node);
        ErrAction = Answer;
    }
    void Fire(TObject*, TRameloViewAction Action, bool BeginPhase) {
        static const char* const Names[] = {"none", "expand", "collapse", "delete", "cut", "copy"};
        if (Action == tvpExpandNode || Action == tvpCollapseNode) return;  // the refreshes are logged by the tree
        Entries.push_back(std::string(BeginPhase ? "+" : "-") + (Action <= tvpCopySelect ? Names[Action] : "other"));
    }
};

class OpsTest : public ChainTest {
protected:
    using ChainTest::ChainTest;

    void SetUp() override {
        ChainTest::SetUp();
        if (IsSkipped()) return;
        delete Tree;
        Tree = MakeTree<TLoggingView>();
        Tree->SelectStrategy = tssMultiSelect;
        // The detail tables on named indexes, so that a move finds the link fields.
        Orders->IndexName = "orders_by_customer";
        Items->IndexName = "items_by_order";
        Customers->Name = "Customers";
        Orders->Name = "Orders";
        Items->Name = "Items";
        Log.Attach(Tree);
        Tree->FullExpandv2(nullptr);
    }

    // The node of the record Id in the dataset of Source.
    TRameloNode* Node(TDataSource* Source, int Id) const {
        for (TTreeNode* N = Tree->Items->GetFirstNode(); N; N = N->GetNext())
            if (static_cast<TRameloNode*>(N)->DataSource() == Source && Label(N) == std::to_string(Id))
                return static_cast<TRameloNode*>(N);
        ADD_FAILURE() << "no node " << Id;
        return nullptr;
    }
    TRameloNode* Item(int Id) const { return Node(ItemsSource, Id); }
    TRameloNode* Order(int Id) const { return Node(OrdersSource, Id); }
    TRameloNode* Customer(int Id) const { return Node(CustomersSource, Id); }
    // Checks the nodes in this order by clicking their boxes.
    void Check(std::initializer_list<TRameloNode*> Nodes) {
        for (TRameloNode* N : Nodes) ClickBox(N);
        Log.Entries.clear();
    }
    // A live query level in place of the items table.
    void ItemsAsQuery() {
        auto* Q = new TQuery(Form.get());
        Q->Name = "ItemsQuery";
        Q->DatabaseName = Db.Path();
        Q->SQL->Add("SELECT id, order_id, product, qty FROM items WHERE order_id = :id ORDER BY id");
        Q->DataSource = OrdersSource;
        Q->RequestLive = true;
        Q->Open();
        ItemsSource->DataSet = Q;
        Tree->LastDataSource = ItemsSource;
        Tree->FullExpandv2(nullptr);
        Log.Entries.clear();
    }
    // The ids of the children of a node, as the tree shows them.
    static std::string Ids(const TTreeNode* Parent) {
        std::string S;
        for (TTreeNode* C = Parent->getFirstChild(); C; C = C->getNextSibling()) S += (S.empty() ? "" : ",") + Label(C);
        return S;
    }
    // One column of a query's rows, comma-separated, read through the fixture's own connection.
    std::string Column(const std::string& Sql) {
        return Db.Scalar(std::string(Db.Server() ? "SELECT string_agg(CAST(c AS TEXT), ',' ORDER BY n)" : "SELECT group_concat(c, ',')") +
                         " FROM (SELECT c, row_number() OVER () AS n FROM (" + Sql + ") AS q) AS r");
    }
    // On the server: ends the backend of Database's connection from the fixture's own
    // connection, as the server ends a transaction under the application, once called with Id.
    std::function<void(const std::string&)> BackendEnder(TDatabase& Database, const std::string& Id) {
        TStatementHandle Pid = Database.Connection().Prepare("SELECT pg_backend_pid()");
        const std::int64_t Backend = Pid->Step() ? Pid->Int64(0) : 0;
        return [this, Backend, Id](const std::string& At) {
            if (At == Id) Db.Exec("SELECT pg_terminate_backend(" + std::to_string(Backend) + ")");
        };
    }
    std::string ItemsOf(int Order) {
        return Column("SELECT id AS c FROM items WHERE order_id = " + std::to_string(Order) + " ORDER BY id");
    }

    TOpsLog Log;
};

}  // namespace rametest
