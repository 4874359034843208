// Random use: long seeded runs of user input through real messages and of application actions,
// with handlers that refuse, raise or rebuild at random, dataset events that move, close or
// raise, and operations inside the application's transaction, which the engine ends now and
// then. The tree's invariants are checked after every step, and what the step wrote is checked
// against the database, row by row, through the test's own connection. A run that breaks an
// invariant is shrunk to the shortest run of steps that still breaks it, which is printed so
// that it can become a regression test.
//
// RAMELO_RANDOM_SEED replays one seed; RAMELO_RANDOM_STEPS sets the steps of each run;
// RAMELO_RANDOM_TAPE replays the tape a failing run printed, from a file.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include <vcl/forms.h>
#include <vcl/menus.h>

#include "chain_fixture.h"
#include "treeview_fixture.h"

using namespace rametest;

namespace {

// Three customers with a dozen orders and a few dozen items between them: enough for scrolling,
// ranges of siblings and levels of different sizes, small enough for long runs.
std::string WorldScript() {
    std::string S =
        "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, placed TEXT, total REAL);"
        "CREATE INDEX orders_by_customer ON orders (customer_id);"
        "CREATE TABLE items (id INTEGER PRIMARY KEY, order_id INTEGER, product TEXT, qty INTEGER);"
        "CREATE INDEX items_by_order ON items (order_id);"
        "INSERT INTO customers VALUES (1, 'Ada', 'Leeds'), (2, 'Bob', 'York'), (3, 'Cy', 'Hull'), (4, 'Di', 'Ely');";
    for (int O = 10; O < 22; ++O) {
        S += "INSERT INTO orders VALUES (" + std::to_string(O) + ", " + std::to_string(1 + O % 4) + ", '2026-01-01', 1);";
        for (int I = 0; I < O % 5; ++I)
            S += "INSERT INTO items VALUES (" + std::to_string(O * 10 + I) + ", " + std::to_string(O) + ", 'p', 1);";
    }
    // Writes the database refuses: records put under order 21, and items of quantity 2 deleted.
    S += "CREATE TRIGGER closed_order_in BEFORE INSERT ON items WHEN NEW.order_id = 21 BEGIN SELECT RAISE(ABORT, 'order 21 is closed'); END;"
         "CREATE TRIGGER closed_order_up BEFORE UPDATE ON items WHEN NEW.order_id = 21 BEGIN SELECT RAISE(ABORT, 'order 21 is closed'); END;"
         "CREATE TRIGGER kept_items BEFORE DELETE ON items WHEN OLD.qty = 2 BEGIN SELECT RAISE(ABORT, 'this item stays'); END;";
    // Writes that end the whole transaction they run in (on their own, only themselves): a
    // ledger that closes on some items deleted or moved, on orders 14 and 18 moved, order 19
    // deleted, and on copies into orders 12 and 16 or to customer 3.
    S += "CREATE TRIGGER ledger_item_out BEFORE DELETE ON items WHEN OLD.id % 4 = 3 BEGIN SELECT RAISE(ROLLBACK, 'the ledger closed'); END;"
         "CREATE TRIGGER ledger_item_up BEFORE UPDATE ON items WHEN OLD.id % 4 = 3 BEGIN SELECT RAISE(ROLLBACK, 'the ledger closed'); END;"
         "CREATE TRIGGER ledger_item_in BEFORE INSERT ON items WHEN NEW.order_id IN (12, 16) AND NEW.product <> 'q' BEGIN SELECT RAISE(ROLLBACK, 'the ledger closed'); END;"
         "CREATE TRIGGER ledger_order_up BEFORE UPDATE ON orders WHEN OLD.id IN (14, 18) BEGIN SELECT RAISE(ROLLBACK, 'the ledger closed'); END;"
         "CREATE TRIGGER ledger_order_out BEFORE DELETE ON orders WHEN OLD.id = 19 BEGIN SELECT RAISE(ROLLBACK, 'the ledger closed'); END;"
         "CREATE TRIGGER ledger_order_in BEFORE INSERT ON orders WHEN NEW.customer_id = 3 BEGIN SELECT RAISE(ROLLBACK, 'the ledger closed'); END;";
    return S;
}

// The chain's tables from the top, each read as the engine renders its values; the column after
// the key links a record to its master (in the first table, there is none).
struct TShape {
    const char* Table;
    const char* Select;
};
const TShape Shapes[] = {
    {"customers", "SELECT id, quote(name), quote(city) FROM customers"},
    {"orders", "SELECT id, quote(customer_id), quote(placed), quote(total) FROM orders"},
    {"items", "SELECT id, quote(order_id), quote(product), quote(qty) FROM items"},
};
constexpr std::size_t LinkColumn = 1;
std::string MasterOf(const std::string& Table) {
    return Table == "items" ? "orders" : Table == "orders" ? "customers" : std::string();
}

// Every record of the chain's tables, by "table:id", each row as the engine renders it.
using TRow = std::vector<std::string>;
using TSnapshot = std::map<std::string, TRow>;
TSnapshot Snapshot(TDriverConnection& C) {
    TSnapshot S;
    for (const TShape& T : Shapes) {
        TStatementHandle Q = C.Prepare(T.Select);
        while (Q->Step()) {
            TRow R;
            for (int I = 0; I < Q->ColumnCount(); ++I) R.push_back(Q->Value(I).AsString());
            S.emplace(std::string(T.Table) + ":" + R[0], std::move(R));
        }
    }
    return S;
}
std::string TableOf(const std::string& Key) { return Key.substr(0, Key.find(':')); }
std::string Shown(const TRow& R) {
    std::string S;
    for (const std::string& V : R) S += (S.empty() ? "" : "|") + V;
    return S;
}

// The first word of a node's text, its record's id; the table its record is in, told by the
// dataset that handed out its bookmark (none when it has no record).
std::string IdOf(const TTreeNode* N) {
    const std::string_view T = N->Text();
    return std::string(T.substr(0, T.find(' ')));
}
std::string TableOf(const TTreeNode* N) {
    auto* T = dynamic_cast<TTable*>(static_cast<const TRameloNode*>(N)->BookmarkIssuer());
    return T ? std::string(T->TableName()) : std::string();
}

// What the step's operation was asked to write, as the tree showed it when the operation
// began (told by OnTreeViewAction), and what it offered on the way.
struct TAsked {
    // A record the operation works on: its table and id, which name it (the node's bookmark is
    // its key), and the record of the node it is shown under ("" at the top); Under is whether
    // that node is the target itself.
    struct TRecord {
        std::string Table, Id, Parent;
        bool Under = false;
    };
    int Operations = 0;
    TRameloViewAction Action = tvpNoAction;
    std::string TargetTable, TargetId;
    bool TargetChecked = false;
    // A move or copy onto a node on the level of the first checked node writes the children of
    // the checked nodes on that level, Masters: those the tree shows under them (Chosen) and,
    // for a node it expands first, those the database holds under them. Else the checked
    // records on the level below.
    bool Children = false;
    std::vector<TRecord> Chosen, Masters;
    int RecordErrors = 0;      // database errors offered for the operation's records
    bool IndexNeeded = false;  // a missing index was offered and passed over
    bool Lost = false;         // the engine's end of the transaction was offered
    int NodesAfterLost = 0;    // records taken up after that

    void Began(TRameloView* Tree, TRameloNode* At, TRameloViewAction A) {
        const int Earlier = Operations;
        *this = TAsked();
        Operations = Earlier + 1;
        Action = A;
        TList* L = Tree->Get_SelectedNodes();
        if (At) {
            TargetTable = TableOf(At);
            TargetId = IdOf(At);
            TargetChecked = L->IndexOf(At) >= 0;
            Children = L->Count() > 0 && static_cast<TTreeNode*>(L->Get(0))->Level() == At->Level();
        }
        for (int I = 0; I < L->Count(); ++I) {
            auto* N = static_cast<TTreeNode*>(L->Get(I));
            TTreeNode* P = N->Parent();
            const TRecord R{TableOf(N), IdOf(N), P && P->Level() > 0 ? IdOf(P) : std::string(), At && P == At};
            if (A == tvpDeleteSelect || (!Children && At && N->Level() == At->Level() + 1))
                Chosen.push_back(R);
            else if (Children && N->Level() == At->Level()) {
                Masters.push_back(R);
                for (TTreeNode* C = N->getFirstChild(); C; C = C->getNextSibling())
                    Chosen.push_back({TableOf(C), IdOf(C), R.Id, false});
            }
        }
    }
};

// Everything one run works on: a database, the chain of tables over it, the tree, and the
// application's handlers. Made afresh for every run, also for every try while shrinking.
class TWorld : public TObject {
public:
    explicit TWorld(std::function<std::uint32_t(std::uint32_t)> Choose) : Db(WorldScript()), Choose(std::move(Choose)) {
        // Nothing of an earlier run (a key held, the mouse captured, a drag) reaches this one.
        Form = std::make_unique<TComponent>(nullptr);
        Boxes = new TImageList(Form.get());
        for (const char* G : {"  ", "[]", "[x]"}) Boxes->AddGlyph(G);
        Rebuild();
        // The tree on a shown form at the screen's origin, so that drags and the popup menu go
        // through the form's input as a user's do.
        Screen = new TForm(Form.get());
        Screen->BorderStyle = bsNone;
        Screen->SetBounds(0, 0, 320, 160);
        Tree = new TRameloView(Form.get());
        Tree->Parent = Screen;
        Tree->SetBounds(0, 0, 320, 160);
        Tree->DragMode = dmAutomatic;
        Tree->InsertStrategy = tisInsert;
        Tree->PopupMenu = new TPopupMenu(Form.get());
        Tree->StateImages = Boxes;
        Tree->RootText = "Sales";
        Tree->SelectStrategy = tssMultiSelect;
        Tree->LastDataSource = Sources[2];
        Tree->OnChanging = TTVChangingEvent(this, &TWorld::Changing);
        Tree->OnExpanding = TTVExpandingEvent(this, &TWorld::Expanding);
        Tree->OnCollapsing = TTVCollapsingEvent(this, &TWorld::Collapsing);
        Tree->OnFireAction = TFireActionEvent(this, &TWorld::FireAction);
        Tree->OnTreeViewAction = TTreeViewActionEvent(this, &TWorld::ViewAction);
        Tree->OnTreeNodeAction = TTreeNodeActionEvent(this, &TWorld::NodeAction);
        Tree->OnTreeDBError = TTreeDBErrorEvent(this, &TWorld::DBError);
        Screen->Show();
    }

    // Makes every missing table and data source of the chain and links them again. The detail
    // tables are ordered by the named index of their link, which a move or copy writes.
    void Rebuild() {
        static const char* const Names[] = {"customers", "orders", "items"};
        static const char* const Indexes[] = {"", "orders_by_customer", "items_by_order"};
        for (int L = 0; L < 3; ++L) {
            if (!Tables[L]) {
                Tables[L] = new TTable(Form.get());
                Tables[L]->DatabaseName = Db.Path();
                Tables[L]->TableName = Names[L];
                if (L) Tables[L]->IndexName = Indexes[L];
                Watch[L * 2] = std::make_unique<TComponentGuard>(Tables[L]);
            }
            if (!Sources[L]) {
                Sources[L] = new TDataSource(Form.get());
                Watch[L * 2 + 1] = std::make_unique<TComponentGuard>(Sources[L]);
            }
            Sources[L]->DataSet = Tables[L];
            if (L) {
                Tables[L]->MasterSource = Sources[L - 1];
                Tables[L]->MasterFields = "id";
            }
        }
        for (TTable* T : Tables) T->Open();
    }
    // Forgets the chain's components that a handler or a step destroyed.
    void Forget() {
        for (int L = 0; L < 3; ++L) {
            if (!*Watch[L * 2]) Tables[L] = nullptr;
            if (!*Watch[L * 2 + 1]) Sources[L] = nullptr;
        }
    }
    bool ChainWhole() const {
        for (int L = 0; L < 3; ++L)
            if (!Tables[L] || !Sources[L] || !Tables[L]->Active) return false;
        return Tree->LastDataSource == Sources[2];
    }

    // A used-up tape answers 0, which is never a chance taken: a shortened run grows no hostility.
    bool Chance(int PerCent) { return static_cast<int>(Choose(100)) >= 100 - PerCent; }
    TTreeNode* AnyNode() {
        std::vector<TTreeNode*> All;
        for (TTreeNode* N = Tree->Items->GetFirstNode(); N; N = N->GetNext()) All.push_back(N);
        return All.empty() ? nullptr : All[Choose(static_cast<std::uint32_t>(All.size()))];
    }

    void Changing(TObject*, TTreeNode*, bool& Allow) {
        if (Hostile) Allow = !Chance(5);
        // A refused change leaves the datasets on the refused node's records.
        if (!Allow) Refused = true;
    }
    void Expanding(TObject*, TTreeNode*, bool& Allow) {
        if (Hostile) Allow = !Chance(5);
    }
    void Collapsing(TObject*, TTreeNode* Node, bool& Allow) {
        if (!Hostile) return;
        Allow = !Chance(5);
        // An application that rebuilds its tree while allowing the collapse.
        if (Allow && Chance(3)) Tree->Initialize_Tree();
        (void)Node;
    }
    void FireAction(TObject*, TRameloViewAction, bool BeginPhase) {
        if (!Hostile) return;
        if (BeginPhase && Chance(2)) throw EDatabaseError("the application refuses");
        if (Chance(1)) {
            delete Sources[Choose(3)];
            Forget();
        }
    }

    void ViewAction(TObject*, TRameloNode* At, TRameloViewAction Action, bool& Continue) {
        Asked.Began(Tree, At, Action);
        if (Trace) {
            std::string Records;
            for (const auto& R : Asked.Chosen) Records += " " + R.Table + ":" + R.Id + "<" + R.Parent;
            for (const auto& R : Asked.Masters) Records += " under " + R.Table + ":" + R.Id;
            std::fprintf(stderr, "    asked: action %d onto %s:%s,%s\n", Action, Asked.TargetTable.c_str(), Asked.TargetId.c_str(),
                         Records.c_str());
        }
        if (Hostile) Continue = !Chance(5);
    }
    void NodeAction(TObject*, TRameloNode*, TRameloNode*, TDataSet*, TDataSet*, TRameloViewAction, bool& Continue) {
        if (Asked.Lost) ++Asked.NodesAfterLost;
        if (!Hostile) return;
        Continue = !Chance(10);
        // The application finds the working table by name and hooks its events.
        if (Chance(20))
            if (auto* Working = dynamic_cast<TTable*>(Tree->FindComponent("RameloViewCopyTable")))
                Hook(Working, static_cast<int>(Choose(EventCount)), true);
    }
    void DBError(TObject*, EDatabaseError* E, TRameloNode*, TDataSet*, TRameloViewAction Action, TDataAction& Answer) {
        if (Trace) std::fprintf(stderr, "    offered: %s\n", E->Message.c_str());
        if (Asked.Operations && Action == Asked.Action) ++Asked.RecordErrors;
        if (dynamic_cast<ETransactionLost*>(E)) Asked.Lost = true;
        if (Hostile) Answer = static_cast<TDataAction>(Choose(3));
        if (dynamic_cast<ERameloIndexNeededError*>(E) && Answer == daRetry) Asked.IndexNeeded = true;
    }

    // The dataset events the application hooks: those a delete, a move or a copy raises on the
    // chain's tables and on the working table.
    static constexpr int EventCount = 9;
    static const char* EventName(int E) {
        static const char* const Names[] = {"BeforeDelete", "BeforePost", "BeforeScroll", "AfterDelete", "AfterPost",
                                            "BeforeEdit", "BeforeInsert", "OnDeleteError", "OnPostError"};
        return Names[E];
    }
    // Hooks (On) or unhooks event E of D.
    void Hook(TDataSet* D, int E, bool On) {
        TDataSetNotifyEvent* Notify[] = {&D->BeforeDelete, &D->BeforePost, &D->BeforeScroll, &D->AfterDelete,
                                         &D->AfterPost, &D->BeforeEdit, &D->BeforeInsert};
        if (E < 7)
            *Notify[E] = On ? TDataSetNotifyEvent(this, &TWorld::DataSetEvent) : TDataSetNotifyEvent();
        else
            (E == 7 ? D->OnDeleteError : D->OnPostError) =
                On ? TDataSetErrorEvent(this, &TWorld::DataSetError) : TDataSetErrorEvent();
    }
    static bool Hooked(TDataSet* D, int E) {
        const TDataSetNotifyEvent* Notify[] = {&D->BeforeDelete, &D->BeforePost, &D->BeforeScroll, &D->AfterDelete,
                                               &D->AfterPost, &D->BeforeEdit, &D->BeforeInsert};
        return E < 7 ? Notify[E]->Assigned() : (E == 7 ? D->OnDeleteError : D->OnPostError).Assigned();
    }

    // A dataset event's handler: now and then it moves the dataset, selects another node,
    // closes the dataset (and opens it again), or raises. One runs at a time, and only so many
    // act in a step, so that no handler sets off itself for ever.
    void DataSetEvent(TDataSet* D) {
        if (!Hostile || Meddling || Acts <= 0 || !Chance(25)) return;
        --Acts;
        const TMeddling Guard(*this);
        Meddled = true;
        const std::uint32_t What = Choose(9);
        if (Trace) {
            static const char* const Names[] = {"Next", "First", "Locate", "select", "Close", "reopen", "reopen", "raise", "raise other"};
            std::fprintf(stderr, "    %s of %s: %s\n", D->GetName().empty() ? "a handler" : D->GetName().c_str(),
                         dynamic_cast<TTable*>(D) ? std::string(static_cast<TTable*>(D)->TableName()).c_str() : "?", Names[What]);
        }
        switch (What) {
            case 0: D->Next(); break;
            case 1: D->First(); break;
            case 2: D->Locate("id", Variant(static_cast<int>(Choose(250))), {}); break;
            case 3:
                if (TTreeNode* N = AnyNode()) Tree->Selected = N;
                break;
            case 4: D->Close(); break;
            case 5:
            case 6:
                D->Close();
                D->Open();
                break;
            case 7: throw EDatabaseError("the audit refuses");
            default: throw std::runtime_error("the audit is away");
        }
    }
    // An error event's handler: now and then it asks for another try (once the dataset moved,
    // at times), aborts, or raises something else.
    void DataSetError(TDataSet* D, EDatabaseError&, TDataAction& Answer) {
        if (!Hostile || Meddling || Acts <= 0 || !Chance(50)) return;
        --Acts;
        const TMeddling Guard(*this);
        switch (Choose(5)) {
            case 0: Answer = daRetry; break;
            case 1:
                Meddled = true;
                D->First();
                Answer = daRetry;
                break;
            case 2: Answer = daAbort; break;
            case 3: throw std::runtime_error("the audit is away");
            default: Answer = daFail; break;
        }
    }
    struct TMeddling {
        explicit TMeddling(TWorld& W) : W(W) { W.Meddling = true; }
        ~TMeddling() { W.Meddling = false; }
        TWorld& W;
    };

    vcltest::THostScope Host;
    vcltest::TTempDatabase Db;
    std::function<std::uint32_t(std::uint32_t)> Choose;
    std::unique_ptr<TComponent> Form;
    TImageList* Boxes = nullptr;
    TTable* Tables[3] = {};
    TDataSource* Sources[3] = {};
    std::unique_ptr<TComponentGuard> Watch[6];
    TForm* Screen = nullptr;
    TRameloView* Tree = nullptr;
    bool Hostile = false;   // handlers join in only while a step runs
    bool Refused = false;   // a change of selection was refused during the step
    bool Meddled = false;   // a dataset handler moved or closed a dataset during the step
    bool Meddling = false;  // a dataset handler is running
    int Acts = 0;           // how many more times dataset handlers may act in the step
    TAsked Asked;           // what the step's operation was asked to write
    bool Trace = std::getenv("RAMELO_RANDOM_TRACE") != nullptr;
};

// What the runs did, for the figures printed at the end.
struct TTotals {
    long Steps = 0, Raised = 0, Deleted = 0, Moved = 0, Copied = 0, Errors = 0, Transactions = 0, Lost = 0,
         RolledBack = 0;
} Totals;

// How the application's transaction around a step ended.
enum class TEnd { Committed, RolledBack, Lost };

// One run: a tape of choices per step. Recording draws fresh choices; replaying reads a tape
// (and answers 0 once a step's tape is used up), so a shortened tape still makes a valid run.
class TRun {
public:
    TRun(std::uint32_t Seed, const std::vector<std::vector<std::uint32_t>>* Tape) : FRng(Seed), FTape(Tape) {}

    // Runs Steps steps (or the tape's); empty when every invariant held, else what broke.
    std::string Go(int Steps) {
        TWorld W([this](std::uint32_t N) { return Draw(N); });
        const int Count = FTape ? static_cast<int>(FTape->size()) : Steps;
        for (FStep = 0; FStep < Count; ++FStep) {
            FPos = 0;
            if (!FTape) FRecorded.emplace_back();
            std::string Did;
            W.Hostile = true;
            W.Refused = W.Meddled = false;
            W.Acts = 6;
            W.Asked = {};
            const TTreeNodeGuard SelectedBefore(W.Tree->Selected);
            FBefore = Database(W);
            FTransaction.reset();
            try {
                Did = Act(W);
            } catch (const std::exception& E) {
                // Refusals, database errors and what the handlers raise are the application's to handle.
                Did = FDoing + " raised \"" + E.what() + "\"";
                FLastFailed = true;
            }
            W.Hostile = false;
            W.Forget();
            std::string Broken = EndTransaction(W, Did);
            FDescriptions.push_back(Did);
            if (FTrace) {
                TTreeNode* Sel = W.Tree->Selected;
                std::fprintf(stderr,
                             "  %d: %s%s | selected %s, %d nodes, levels %d, %d checked; deleted %d, moved %d, copied %d, errors %d\n",
                             FStep, Did.c_str(), FLastFailed ? " (raised)" : "", Name(Sel).c_str(), W.Tree->Items->Count(),
                             W.Tree->LevelCount(), W.Tree->Get_SelectedNodes()->Count(), W.Tree->DeletedCount(),
                             W.Tree->MovedCount(), W.Tree->CopiedCount(), W.Tree->ErrorCount());
            }
            Broken += Check(W, SelectedBefore);
            if (!Broken.empty()) return Broken;
            Totals.Steps += 1;
            Totals.Raised += FLastFailed;
            Totals.Deleted += W.Tree->DeletedCount();
            Totals.Moved += W.Tree->MovedCount();
            Totals.Copied += W.Tree->CopiedCount();
            Totals.Errors += W.Tree->ErrorCount();
        }
        return {};
    }
    const std::vector<std::vector<std::uint32_t>>& Recorded() const { return FRecorded; }
    const std::vector<std::string>& Descriptions() const { return FDescriptions; }

private:
    std::uint32_t Draw(std::uint32_t N) {
        if (N == 0) return 0;
        std::uint32_t V;
        if (FTape) {
            const auto& Step = (*FTape)[static_cast<std::size_t>(FStep)];
            V = FPos < Step.size() ? Step[FPos] : 0;
        } else {
            V = static_cast<std::uint32_t>(FRng());
            FRecorded.back().push_back(V);
        }
        ++FPos;
        return V % N;
    }
    int Pick(int N) { return static_cast<int>(Draw(static_cast<std::uint32_t>(N))); }

    std::vector<TTreeNode*> Visible(TWorld& W) {
        std::vector<TTreeNode*> R;
        for (TTreeNode* N = W.Tree->Items->GetFirstNode(); N; N = N->GetNext())
            if (N->IsVisible()) R.push_back(N);
        return R;
    }
    TTreeNode* AnyNode(TWorld& W) {
        std::vector<TTreeNode*> All;
        for (TTreeNode* N = W.Tree->Items->GetFirstNode(); N; N = N->GetNext()) All.push_back(N);
        return All.empty() ? nullptr : All[static_cast<std::size_t>(Pick(static_cast<int>(All.size())))];
    }
    // A client point of Node's row that hits Part, or none.
    static bool PointOn(TWorld& W, TTreeNode* N, THitTest Part, TPoint& P) {
        const TRect Row = N->DisplayRect(false);
        for (int X = 0; X < W.Tree->ClientWidth(); X += 2)
            if (W.Tree->GetHitTestInfoAt(X, Row.Top).Contains(Part) && W.Tree->GetNodeAt(X, Row.Top) == N) {
                P = {X, Row.Top + Row.Height() / 2};
                return true;
            }
        return false;
    }
    static TPoint CenterOf(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }
    static std::string Name(TTreeNode* N) { return N ? "'" + std::string(N->Text()) + "'" : "none"; }
    // Names the step about to run, for a step that raises.
    void Doing(std::string What) { FDoing = std::move(What); }

    // The application's transaction around an operation, begun on the database of the chain's
    // tables when one is open.
    void BeginTransaction(TWorld& W) {
        for (TTable* T : W.Tables)
            if (T && T->Active && T->Database()) {
                T->Database()->StartTransaction();
                FTransaction.emplace(T->Database());
                return;
            }
    }
    // Ends the step's transaction, committing or rolling back at random, and checks what the
    // step wrote: inside the transaction, as its own connection reads it before it ends, then
    // through the test's connection once it ended, which holds what it held when committed, and
    // what the database held before the step when rolled back or ended by the engine. Without
    // a transaction the step's writes are checked through the test's connection.
    std::string EndTransaction(TWorld& W, std::string& Did) {
        if (!FTransaction) {
            if (FOtherWriter) {
                FDatabase.reset();  // the test's connection wrote: its data_version does not tell
                return {};
            }
            return Writes(W, *FBefore, *Database(W));
        }
        Totals.Transactions += 1;
        auto* D = static_cast<TDatabase*>(FTransaction->Get());
        if (!D || !D->Connected) {
            FTransaction.reset();
            return "the database went away inside the application's transaction; ";
        }
        std::string Broken;
        const TSnapshot Inside = Snapshot(D->Connection());
        Broken += Writes(W, *FBefore, Inside);
        const bool Commit = Pick(2);
        TEnd End = Commit ? TEnd::Committed : TEnd::RolledBack;
        try {
            if (Commit)
                D->Commit();
            else
                D->Rollback();
        } catch (const ETransactionLost&) {
            End = TEnd::Lost;
        } catch (const EDatabaseError& E) {
            Broken += std::string(Commit ? "Commit" : "Rollback") + " raised \"" + E.Message + "\"; ";
            End = TEnd::RolledBack;
            try {
                if (D->InTransaction()) D->Rollback();
            } catch (const EDatabaseError& Again) {
                Broken += std::string("and so did Rollback: \"") + Again.Message + "\"; ";
            }
        }
        FTransaction.reset();
        Did += End == TEnd::Committed ? ", committed" : End == TEnd::Lost ? ", Commit tells of the lost transaction" : ", rolled back";
        Totals.Lost += W.Asked.Lost || End == TEnd::Lost;
        Totals.RolledBack += End == TEnd::RolledBack;
        // The engine's end of the transaction, once offered, is told by Commit too.
        if (W.Asked.Lost && Commit && End != TEnd::Lost) Broken += "the transaction was lost, but Commit did not say so; ";
        const std::shared_ptr<const TSnapshot> After = Database(W);
        const TSnapshot& Expected = End == TEnd::Committed ? Inside : *FBefore;
        if (*After != Expected)
            Broken += std::string("the database after ") + (End == TEnd::Committed ? "the commit" : "the end of the transaction") +
                      " differs from " + (End == TEnd::Committed ? "what the transaction held" : "the database before it") + ": " +
                      Differences(Expected, *After) + "; ";
        return Broken;
    }

    // The database as the test's connection reads it now, read again only once another
    // connection committed a change since the last read, as the engine's data_version tells.
    std::shared_ptr<const TSnapshot> Database(TWorld& W) {
        const std::string Version = W.Db.Scalar("PRAGMA data_version");
        if (!FDatabase || Version != FVersion) {
            FDatabase = std::make_shared<const TSnapshot>(Snapshot(W.Db.Connection()));
            FVersion = Version;
        }
        return FDatabase;
    }

    // Up to a few rows that differ between two snapshots.
    static std::string Differences(const TSnapshot& A, const TSnapshot& B) {
        std::ostringstream S;
        int N = 0;
        for (const auto& [K, R] : A) {
            auto It = B.find(K);
            if (It != B.end() && It->second == R) continue;
            if (N++ < 4) S << K << " " << Shown(R) << " -> " << (It == B.end() ? "gone" : Shown(It->second)) << " ";
        }
        for (const auto& [K, R] : B)
            if (!A.count(K) && N++ < 4) S << K << " new " << Shown(R) << " ";
        return S.str();
    }

    // What the step's operation wrote, from the database before the step (Before) to the
    // database after it (After), against what it was asked and what it counted: the rows
    // change by the counters' difference; a delete removes only chosen records; a move changes
    // only the link of chosen records of the level below the target, to the target's key; a
    // copy adds only copies of distinct chosen records of that level, equal to them as they
    // were but for a key of their own and the target's key in the link; nothing else changes;
    // each record written is counted, and each record's error offered is counted in
    // ErrorCount. A step without an operation writes nothing and counts nothing. (Without the
    // named index of the link, a move posts its records as they are and a copy keeps the
    // source's link: no link is known to write.)
    std::string Writes(TWorld& W, const TSnapshot& Before, const TSnapshot& After) {
        std::ostringstream Broken;
        TRameloView* T = W.Tree;
        const TAsked& A = W.Asked;
        const long Deleted = T->DeletedCount(), Moved = T->MovedCount(), Copied = T->CopiedCount();
        const long Expected = static_cast<long>(Before.size()) - Deleted + Copied;
        if (static_cast<long>(After.size()) != Expected)
            Broken << "the database holds " << After.size() << " records, the counters say " << Expected << "; ";
        std::vector<std::string> Removed, Added, Changed;
        for (const auto& [K, R] : Before)
            if (auto It = After.find(K); It == After.end())
                Removed.push_back(K);
            else if (It->second != R)
                Changed.push_back(K);
        for (const auto& [K, R] : After)
            if (!Before.count(K)) Added.push_back(K);
        auto Rows = [&](const char* What, const std::vector<std::string>& Keys) {
            if (Keys.empty()) return;
            Broken << What << ":";
            for (const std::string& K : Keys) Broken << " " << K;
            Broken << "; ";
        };
        if (A.Operations == 0) {
            Rows("records removed without an operation", Removed);
            Rows("records added without an operation", Added);
            Rows("records changed without an operation", Changed);
            if (Deleted || Moved || Copied || T->ErrorCount())
                Broken << "no operation ran, yet the counters say " << Deleted << " deleted, " << Moved << " moved, "
                       << Copied << " copied, " << T->ErrorCount() << " errors; ";
            return Broken.str();
        }
        if (A.Operations > 1) Broken << A.Operations << " operations ran in one step; ";
        // The records the operation may write, by key.
        std::set<std::string> Chosen;
        for (const TAsked::TRecord& R : A.Chosen) Chosen.insert(R.Table + ":" + R.Id);
        for (const TAsked::TRecord& M : A.Masters)
            for (const auto& [K, Row] : Before)
                if (MasterOf(TableOf(K)) == M.Table && Row[LinkColumn] == M.Id) Chosen.insert(K);
        auto WasChosen = [&](const std::string& K) { return Chosen.count(K) && Before.count(K); };
        auto OnTargetLevel = [&](const std::string& K) { return !A.TargetTable.empty() && MasterOf(TableOf(K)) == A.TargetTable; };
        switch (A.Action) {
            case tvpDeleteSelect:
                Rows("records added by a delete", Added);
                Rows("records changed by a delete", Changed);
                for (const std::string& K : Removed)
                    if (!WasChosen(K)) Broken << "a delete removed " << K << " " << Shown(Before.at(K)) << ", which was not chosen; ";
                if (static_cast<long>(Removed.size()) != Deleted)
                    Broken << "a delete removed " << Removed.size() << " records and counts " << Deleted << "; ";
                if (Moved || Copied) Broken << "a delete counts records moved or copied; ";
                break;
            case tvpCutSelect:
                Rows("records added by a move", Added);
                Rows("records removed by a move", Removed);
                for (const std::string& K : Changed) {
                    TRow Was = Before.at(K);
                    const TRow& Is = After.at(K);
                    Was[LinkColumn] = A.IndexNeeded ? Was[LinkColumn] : A.TargetId;
                    if (!WasChosen(K) || !OnTargetLevel(K) || Was != Is)
                        Broken << "a move onto " << A.TargetTable << ":" << A.TargetId << " changed " << K << " from "
                               << Shown(Before.at(K)) << " to " << Shown(Is) << "; ";
                }
                // Without the link's index, the records are posted as they are.
                if (A.IndexNeeded ? Moved > static_cast<long>(Chosen.size()) : static_cast<long>(Changed.size()) != Moved)
                    Broken << "a move changed " << Changed.size() << " records and counts " << Moved << "; ";
                if (Deleted || Copied) Broken << "a move counts records deleted or copied; ";
                break;
            case tvpCopySelect: {
                Rows("records removed by a copy", Removed);
                Rows("records changed by a copy", Changed);
                std::set<std::string> Used;
                for (const std::string& K : Added) {
                    const TRow& Copy = After.at(K);
                    bool Found = false;
                    for (const std::string& Source : Chosen) {
                        if (Used.count(Source) || TableOf(Source) != TableOf(K) || !WasChosen(Source) || !OnTargetLevel(K)) continue;
                        TRow Expect = Before.at(Source);
                        Expect[0] = Copy[0];
                        if (!A.IndexNeeded) Expect[LinkColumn] = A.TargetId;
                        if (Expect == Copy) {
                            Used.insert(Source);
                            Found = true;
                            break;
                        }
                    }
                    if (!Found)
                        Broken << "a copy onto " << A.TargetTable << ":" << A.TargetId << " added " << K << " " << Shown(Copy)
                               << ", a copy of no chosen record; ";
                }
                if (static_cast<long>(Added.size()) != Copied)
                    Broken << "a copy added " << Added.size() << " records and counts " << Copied << "; ";
                if (Deleted || Moved) Broken << "a copy counts records deleted or moved; ";
                break;
            }
            default: Broken << "an operation of action " << static_cast<int>(A.Action) << "; ";
        }
        if (T->ErrorCount() != A.RecordErrors)
            Broken << "ErrorCount is " << T->ErrorCount() << ", " << A.RecordErrors << " errors of records were offered; ";
        if (A.NodesAfterLost) Broken << A.NodesAfterLost << " records were taken up after the transaction was lost; ";
        // A drop or a paste offered by the menu is refused onto a checked node, onto a node
        // whose level below holds no checked record (unless it lies on the level of the first
        // one, whose children are written), and for a move onto the records' own master.
        if (FUserTarget && A.TargetChecked) Broken << "a drop or paste onto a checked node was not refused; ";
        if (FUserTarget && !A.Children && A.Chosen.empty())
            Broken << "a drop or paste onto a node with no checked record below it was not refused; ";
        if (FUserTarget && A.Action == tvpCutSelect && !A.Children && !A.Chosen.empty() &&
            std::all_of(A.Chosen.begin(), A.Chosen.end(), [](const TAsked::TRecord& R) { return R.Under; }))
            Broken << "a drop or paste onto the records' own master was not refused; ";
        return Broken.str();
    }

    // One step; answers what it did.
    std::string Act(TWorld& W) {
        FLastFailed = false;
        FSelectionStep = false;
        FUserTarget = false;
        FDoing = "a step";
        FOtherWriter = false;
        // The counters then tell what this step's operations wrote.
        W.Tree->Reset_Counters();
        TCustomTreeView* T = W.Tree;
        const int Kind = Pick(25);
        // An operation, now and then inside the application's transaction.
        if (((Kind >= 14 && Kind <= 18) || Kind >= 21) && Pick(2) == 0) BeginTransaction(W);
        const std::string In = FTransaction ? "in a transaction: " : "";
        switch (Kind) {
            case 0:
            case 1:
            case 2: {  // a click on a visible node's button, label or box, Shift held now and then
                std::vector<TTreeNode*> V = Visible(W);
                if (V.empty()) return "nothing to click";
                TTreeNode* N = V[static_cast<std::size_t>(Pick(static_cast<int>(V.size())))];
                static const THitTest Parts[] = {htOnButton, htOnLabel, htOnStateIcon};
                const THitTest Part = Parts[Pick(3)];
                TPoint P;
                if (!PointOn(W, N, Part, P)) return "no such part on " + Name(N);
                const WORD Shift = Pick(4) == 0 ? MK_SHIFT : 0;
                const std::string What = std::string("click ") + (Shift ? "shift " : "") +
                                         (Part == htOnButton ? "button" : Part == htOnLabel ? "label" : "box") + " of " + Name(N);
                FSelectionStep = Part == htOnLabel;
                Doing(What);
                T->Perform(WM_LBUTTONDOWN, MK_LBUTTON | Shift, MAKELPARAM(P.X, P.Y));
                T->Perform(WM_LBUTTONUP, Shift, MAKELPARAM(P.X, P.Y));
                return What;
            }
            case 3:
            case 4: {  // a navigation key, or space
                static const WORD Keys[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN, VK_HOME, VK_END, VK_NEXT, VK_PRIOR};
                if (Pick(5) == 0) {
                    T->Perform(WM_CHAR, ' ', 0);
                    return "space";
                }
                const WORD K = Keys[Pick(9)];
                FSelectionStep = K == VK_UP || K == VK_DOWN || K == VK_HOME || K == VK_END;
                Doing("key " + std::to_string(K));
                T->Perform(WM_KEYDOWN, K, 0);
                T->Perform(WM_KEYUP, K, 0);
                return "key " + std::to_string(K);
            }
            case 5: {  // scrolling and pointer moves near the edges
                if (Pick(2)) {
                    T->Perform(WM_VSCROLL, static_cast<WPARAM>(Pick(4)), 0);
                    return "scroll";
                }
                const int X = Pick(T->Width), Y = Pick(T->Height);
                T->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(X, Y));
                return "move to " + std::to_string(X) + "," + std::to_string(Y);
            }
            case 6: {
                static const TTreeSelectStrategy S[] = {tssMultiSelect, tssMultiSelectOnTag, tssMultiSelectOnLast,
                                                        tssMultiSelectOnOneLevel};
                W.Tree->SelectStrategy = S[Pick(4)];
                if (W.Tables[1] && Pick(2)) W.Tables[1]->Tag = Pick(2);
                if (Pick(4) == 0) W.Tree->InsertStrategy = W.Tree->InsertStrategy == tisInsert ? tisNoInsert : tisInsert;
                if (Pick(4) == 0) W.Tree->SelectBehaviour = W.Tree->SelectBehaviour == tsbOneisMany ? tsbOneisNotMany : tsbOneisMany;
                // A detail table ordered by its link fields by name, which no index definition
                // carries: a move or copy then knows no link to write.
                if (const int L = 1 + Pick(2); Pick(6) == 0 && W.Tables[L]) {
                    Doing("reorder table " + std::to_string(L));
                    if (W.Tables[L]->IndexName().empty())
                        W.Tables[L]->IndexName = L == 1 ? "orders_by_customer" : "items_by_order";
                    else
                        W.Tables[L]->IndexFieldNames = L == 1 ? "customer_id" : "order_id";
                }
                return "strategy " + std::to_string(static_cast<int>(W.Tree->SelectStrategy));
            }
            case 7:
                W.Tree->StateImages = W.Tree->StateImages ? nullptr : W.Boxes;
                return W.Tree->StateImages ? "state images on" : "state images off";
            case 8: {
                const int L = Pick(5);
                W.Tree->LastDataSource = L < 3 ? W.Sources[L] : nullptr;
                if (L == 4) W.Tree->RootText = "Root " + std::to_string(Pick(10));
                return "last data source " + std::to_string(L);
            }
            case 9: {
                TTreeNode* N = AnyNode(W);
                auto* R = static_cast<TRameloNode*>(N);
                // Named before the step, which may destroy the node.
                const std::string Of = Name(N);
                switch (Pick(4)) {
                    case 0: Doing("refresh " + Of); if (R) R->Refresh(); break;
                    case 1: Doing("full expand " + Of); W.Tree->FullExpandv2(N); break;
                    case 2: Doing("full collapse " + Of); W.Tree->FullCollapsev2(N); break;
                    default: Doing("synchronize on " + Of); W.Tree->Synchronize_On(R); break;
                }
                return FDoing;
            }
            case 10:
                W.Tree->RecreateWnd();
                return "recreate the window";
            case 11: {  // another program writes the file
                FOtherWriter = true;
                const int Order = 10 + Pick(14), Item = Order * 10 + Pick(6);
                Doing("another writer on item " + std::to_string(Item));
                if (Pick(2))
                    W.Db.Exec("DELETE FROM items WHERE id = " + std::to_string(Item));
                else
                    W.Db.Exec("INSERT OR IGNORE INTO items VALUES (" + std::to_string(Item) + ", " + std::to_string(Order) + ", 'q', 2)");
                return FDoing;
            }
            case 12: {  // the application destroys a part of its chain, and later makes it again
                const int L = Pick(3);
                if (Pick(2)) {
                    delete W.Tables[L];
                    W.Forget();
                    return "destroy table " + std::to_string(L);
                }
                delete W.Sources[L];
                W.Forget();
                return "destroy source " + std::to_string(L);
            }
            case 14:
            case 15: {  // the checked records deleted, or moved or copied onto a node
                const int What = Pick(3);
                if (What == 0) {
                    Doing(In + "delete the checked records");
                    W.Tree->DeleteSelectedNodes();
                    return FDoing;
                }
                TTreeNode* N = AnyNode(W);
                Doing(In + (What == 1 ? "move" : "copy") + " the checked records onto " + Name(N));
                if (What == 1)
                    W.Tree->Move(static_cast<TRameloNode*>(N));
                else
                    W.Tree->Copy(static_cast<TRameloNode*>(N));
                return FDoing;
            }
            case 16: {  // a drag of a node onto another, Ctrl held now and then for a copy
                std::vector<TTreeNode*> V = Visible(W);
                if (V.empty()) return "nothing to drag";
                TTreeNode* From = V[static_cast<std::size_t>(Pick(static_cast<int>(V.size())))];
                TTreeNode* To = V[static_cast<std::size_t>(Pick(static_cast<int>(V.size())))];
                const bool Copy = Pick(3) == 0;
                const TPoint P = T->ClientToScreen(CenterOf(From->DisplayRect(true)));
                const TPoint Q = T->ClientToScreen(CenterOf(To->DisplayRect(true)));
                FUserTarget = true;
                Doing(In + (Copy ? "ctrl-drag " : "drag ") + Name(From) + " onto " + Name(To));
                W.Screen->HostMouse(WM_LBUTTONDOWN, P.X, P.Y, MK_LBUTTON);
                W.Screen->HostMouse(WM_MOUSEMOVE, P.X + DragThreshold + 1, P.Y, MK_LBUTTON);
                W.Screen->HostMouse(WM_MOUSEMOVE, Q.X, Q.Y, MK_LBUTTON);
                if (Copy) W.Screen->HostKey(WM_KEYDOWN, VK_CONTROL, TShiftState{ssCtrl});
                W.Screen->HostMouse(WM_LBUTTONUP, Q.X, Q.Y, 0);
                if (Copy) W.Screen->HostKey(WM_KEYUP, VK_CONTROL, TShiftState{});
                return FDoing;
            }
            case 17: {  // the popup menu: a right press on a node, then one of the actions offered
                std::vector<TTreeNode*> V = Visible(W);
                if (V.empty()) return "nothing to press";
                TTreeNode* N = V[static_cast<std::size_t>(Pick(static_cast<int>(V.size())))];
                const TPoint P = T->ClientToScreen(CenterOf(N->DisplayRect(true)));
                Doing(In + "right press on " + Name(N));
                W.Screen->HostMouse(WM_RBUTTONDOWN, P.X, P.Y, MK_RBUTTON);
                W.Screen->HostMouse(WM_RBUTTONUP, P.X, P.Y, 0);
                std::vector<TRameloViewAction> Offered;
                const TRameloViewActions Set = W.Tree->Get_TreeViewActions();
                for (int A = tvpNoAction; A <= tvpInsertNew; ++A)
                    if (Set.Contains(static_cast<TRameloViewAction>(A))) Offered.push_back(static_cast<TRameloViewAction>(A));
                if (Offered.empty()) return FDoing + ", nothing offered";
                const TRameloViewAction A = Offered[static_cast<std::size_t>(Pick(static_cast<int>(Offered.size())))];
                FUserTarget = A == tvpPasteSelect;
                Doing(FDoing + ", then action " + std::to_string(static_cast<int>(A)));
                W.Tree->Execute_PopupMenu(A);
                return FDoing;
            }
            case 18: {  // an action run by the application on any node, offered or not
                TTreeNode* N = AnyNode(W);
                const auto A = static_cast<TRameloViewAction>(Pick(tvpInsertNew + 1));
                Doing(In + "action " + std::to_string(static_cast<int>(A)) + " on " + Name(N));
                W.Tree->Execute_Action(static_cast<TRameloNode*>(N), A);
                return FDoing;
            }
            case 19:
            case 20: {  // the application hooks an event of a table of its chain, or unhooks it
                const int L = Pick(3), E = Pick(TWorld::EventCount);
                if (!W.Tables[L]) return "no table " + std::to_string(L) + " to hook";
                const bool On = !TWorld::Hooked(W.Tables[L], E);
                W.Hook(W.Tables[L], E, On);
                return std::string(On ? "hook " : "unhook ") + TWorld::EventName(E) + " of table " + std::to_string(L);
            }
            case 21:
            case 22:
            case 23:
            case 24: {  // a few records of one master checked, then deleted, or moved or copied onto a node
                // Among the record nodes, the root opened first when it shows none.
                auto Records = [&] {
                    std::vector<TTreeNode*> R;
                    for (TTreeNode* C = W.Tree->Items->GetFirstNode(); C; C = C->GetNext())
                        if (C->Level() > 0) R.push_back(C);
                    return R;
                };
                std::vector<TTreeNode*> Shown = Records();
                if (Shown.empty())
                    if (auto* Root = static_cast<TRameloNode*>(W.Tree->Items->GetFirstNode())) {
                        Doing("open the root");
                        Root->Expandv2();
                        Shown = Records();
                    }
                if (Shown.empty()) return "nothing to check";
                TTreeNode* N = Shown[static_cast<std::size_t>(Pick(static_cast<int>(Shown.size())))];
                // A node given no box when it was built gets an empty one first.
                for (TTreeNode* S = N->Parent()->getFirstChild(); S; S = S->getNextSibling())
                    for (int K = Pick(2) * 2; K > 0 && S->StateIndex() != STATEBOXARRAY[1]; --K)
                        static_cast<TRameloNode*>(S)->Change_CheckStatus();
                const int What = Pick(3);
                if (What == 0) {
                    Doing(In + "check records under " + Name(N->Parent()) + " and delete the checked records");
                    W.Tree->DeleteSelectedNodes();
                    return FDoing;
                }
                // Onto a master of the level above, or a record of the records' own level.
                std::vector<TTreeNode*> Targets;
                for (TTreeNode* C = W.Tree->Items->GetFirstNode(); C; C = C->GetNext())
                    if (C->Level() == N->Level() - 1 || C->Level() == N->Level()) Targets.push_back(C);
                TTreeNode* To = Targets[static_cast<std::size_t>(Pick(static_cast<int>(Targets.size())))];
                Doing(In + "check records under " + Name(N->Parent()) + " and " + (What == 1 ? "move" : "copy") +
                      " the checked records onto " + Name(To));
                if (What == 1)
                    W.Tree->Move(static_cast<TRameloNode*>(To));
                else
                    W.Tree->Copy(static_cast<TRameloNode*>(To));
                return FDoing;
            }
            default:
                W.Forget();
                W.Rebuild();
                W.Tree->LastDataSource = W.Sources[2];
                return "rebuild the chain";
        }
    }

    // The invariants; empty when all hold.
    std::string Check(TWorld& W, const TTreeNodeGuard& SelectedBefore) {
        std::ostringstream Broken;
        TRameloView* T = W.Tree;
        if (T->IsUpdating()) Broken << "painting is still locked; ";
        for (TTable* D : W.Tables)
            if (D && D->ControlsDisabled()) Broken << D->TableName() << "'s controls stay disabled; ";
        std::set<TTreeNode*> Live;
        int Count = 0;
        for (TTreeNode* N = T->Items->GetFirstNode(); N; N = N->GetNext()) {
            ++Count;
            Live.insert(N);
            if (!dynamic_cast<TRameloNode*>(N)) Broken << "a node that is no TRameloNode; ";
            if (N->Deleting()) Broken << "a node being deleted is still in the tree; ";
            if (N->Level() > 0 && N->Parent() && !Live.count(N->Parent())) Broken << "a node's parent is not in the tree; ";
        }
        if (Count != T->Items->Count()) Broken << "the node count is " << T->Items->Count() << ", the walk finds " << Count << "; ";
        if (T->FindComponent("RameloViewCopyTable")) Broken << "the working table was not freed; ";
        if (!TDragManager::Instance().Active() && static_cast<TTreeNode*>(T->DropTarget))
            Broken << "a drop target is left after the drag; ";
        TTreeNode* Sel = T->Selected;
        if (Sel && !Live.count(Sel)) Broken << "the selected node is not in the tree; ";
        TList* L = T->Get_SelectedNodes();
        std::set<void*> InList;
        for (int I = 0; I < L->Count(); ++I) {
            auto* N = static_cast<TTreeNode*>(L->Get(I));
            if (!Live.count(N)) Broken << "the checked-nodes list holds a node that is not in the tree; ";
            else if (N->StateIndex() != STATEBOXARRAY[1] && N != Sel) Broken << "the list holds an unchecked node " << Name(N) << "; ";
            if (!InList.insert(N).second) Broken << "the list holds a node twice; ";
        }
        for (TTreeNode* N : Live)
            if (N->StateIndex() == STATEBOXARRAY[1] && !InList.count(N)) Broken << "checked node " << Name(N) << " is not in the list; ";
        // After a selection by the user, every dataset of the path stands on the path's records,
        // when each node of the path was built from the chain as it is now and no handler of
        // the datasets' own events moved them. (A selection that did not move positioned nothing.)
        const bool Moved = !SelectedBefore || SelectedBefore.Node() != Sel;
        bool Current = FSelectionStep && Moved && !FLastFailed && !W.Refused && !W.Meddled && W.ChainWhole() && Sel &&
                       Sel->Level() <= T->LevelCount();
        for (TTreeNode* P = Sel; Current && P && P->Level() > 0; P = P->Parent()) {
            auto* R = static_cast<TRameloNode*>(P);
            Current = R->DataSource() == W.Sources[P->Level() - 1] && R->Bookmark();
        }
        if (Current)
            for (TTreeNode* P = Sel; P && P->Level() > 0; P = P->Parent()) {
                TTable* D = W.Tables[P->Level() - 1];
                if (D->IsEmpty()) continue;
                const std::string Id = std::to_string(D->FieldByName("id")->AsInteger());
                if (Id != P->Text().substr(0, P->Text().find(' ')))
                    Broken << Name(Sel) << " is selected, but " << D->TableName() << " stands on " << Id << ", not on "
                           << Name(P) << "; ";
            }
        return Broken.str();
    }

    std::mt19937 FRng;
    const std::vector<std::vector<std::uint32_t>>* FTape;
    std::vector<std::vector<std::uint32_t>> FRecorded;
    std::vector<std::string> FDescriptions;
    int FStep = 0;
    std::size_t FPos = 0;
    bool FLastFailed = false;
    bool FSelectionStep = false;
    bool FUserTarget = false;  // the step's target was pointed at by the user: a drop, a paste offered
    std::string FDoing;
    bool FOtherWriter = false;  // the step wrote the file through another connection
    std::shared_ptr<const TSnapshot> FBefore;    // the database as the step began
    std::shared_ptr<const TSnapshot> FDatabase;  // the database as last read, at FVersion
    std::string FVersion;
    std::optional<TComponentGuard> FTransaction;  // the database whose transaction the step runs in
    bool FTrace = std::getenv("RAMELO_RANDOM_TRACE") != nullptr;
};

// A short run of the recorded steps that still breaks an invariant: whole chunks of steps are
// dropped while the failure stays, halving the chunk down to single steps, and single steps
// again until none can go, within a bounded number of tries.
std::vector<std::vector<std::uint32_t>> Shrink(std::vector<std::vector<std::uint32_t>> Tape) {
    int Tries = 3000;
    auto Drop = [&](std::size_t Chunk) {
        bool Dropped = false;
        for (std::size_t At = 0; At + Chunk <= Tape.size() && Tries-- > 0;) {
            std::vector<std::vector<std::uint32_t>> Shorter(Tape.begin(), Tape.begin() + static_cast<std::ptrdiff_t>(At));
            Shorter.insert(Shorter.end(), Tape.begin() + static_cast<std::ptrdiff_t>(At + Chunk), Tape.end());
            if (!TRun(0, &Shorter).Go(0).empty()) {
                Tape = std::move(Shorter);
                Dropped = true;
            } else {
                At += Chunk;
            }
        }
        return Dropped;
    };
    for (std::size_t Chunk = Tape.size() / 2; Chunk > 1 && Tries > 0; Chunk /= 2) Drop(Chunk);
    while (Tries > 0 && Drop(1)) {
    }
    return Tape;
}

int EnvInt(const char* Name, int Default) {
    const char* V = std::getenv(Name);
    return V && *V ? std::atoi(V) : Default;
}

// A tape as a failing run prints it, "{{1, 2}, {3}, }", read from a file.
std::vector<std::vector<std::uint32_t>> ReadTape(const char* Path) {
    std::vector<std::vector<std::uint32_t>> Tape;
    std::FILE* F = std::fopen(Path, "r");
    if (!F) return Tape;
    int Depth = 0, C;
    std::string Number;
    auto Flush = [&] {
        if (!Number.empty() && !Tape.empty()) Tape.back().push_back(static_cast<std::uint32_t>(std::stoul(Number)));
        Number.clear();
    };
    while ((C = std::fgetc(F)) != EOF) {
        if (C == '{' && ++Depth == 2) Tape.emplace_back();
        if (C >= '0' && C <= '9' && Depth == 2) Number += static_cast<char>(C);
        else Flush();
        if (C == '}') --Depth;
    }
    std::fclose(F);
    return Tape;
}

}  // namespace

// Twenty seeds of 5,000 steps in four groups that run side by side.
class RandomUse : public ::testing::TestWithParam<int> {};

TEST_P(RandomUse, TheTreesInvariantsHoldThroughLongRandomRuns) {
    const int Steps = EnvInt("RAMELO_RANDOM_STEPS", 5000);
    if (const char* Path = std::getenv("RAMELO_RANDOM_TAPE"); Path && *Path) {
        if (GetParam() > 0) GTEST_SKIP() << "the tape is replayed in the first group";
        const auto Tape = ReadTape(Path);
        ASSERT_FALSE(Tape.empty()) << "no tape in " << Path;
        TRun Replay(0, &Tape);
        const std::string Broken = Replay.Go(0);
        EXPECT_TRUE(Broken.empty()) << "the tape's run of " << Tape.size() << " steps breaks: " << Broken;
        return;
    }
    std::vector<std::uint32_t> Seeds;
    if (const int Seed = EnvInt("RAMELO_RANDOM_SEED", 0)) {
        if (GetParam() > 0) GTEST_SKIP() << "one seed is replayed in the first group";
        Seeds.push_back(static_cast<std::uint32_t>(Seed));
    } else {
        for (int S = 1; S <= 5; ++S) Seeds.push_back(static_cast<std::uint32_t>(GetParam() * 5 + S));
    }
    Totals = {};
    for (std::uint32_t Seed : Seeds) {
        // Printed first, so that a run that crashes can be replayed.
        std::fprintf(stderr, "random use: seed %u, %d steps\n", Seed, Steps);
        TRun Run(Seed, nullptr);
        const std::string Broken = Run.Go(Steps);
        if (Broken.empty()) continue;
        std::fprintf(stderr, "random use: seed %u breaks after %zu steps: %s\n", Seed, Run.Recorded().size(), Broken.c_str());
        const auto Short = Shrink(Run.Recorded());
        TRun Replay(0, &Short);
        const std::string Again = Replay.Go(0);
        std::ostringstream Steps_;
        for (const std::string& D : Replay.Descriptions()) Steps_ << "\n  " << D;
        // The tape, ready to become a regression test: Replay({...}).
        std::ostringstream Tape;
        for (const auto& Step : Short) {
            Tape << "{";
            for (std::size_t I = 0; I < Step.size(); ++I) Tape << (I ? ", " : "") << Step[I];
            Tape << "}, ";
        }
        Totals = {};
        ADD_FAILURE() << "seed " << Seed << " breaks: " << Broken << "\nshortest run (" << Short.size()
                      << " steps) breaks: " << Again << Steps_.str() << "\ntape: {" << Tape.str() << "}";
        return;
    }
    std::fprintf(stderr,
                 "random use: %ld steps, %ld raised; %ld records deleted, %ld moved, %ld copied; %ld database errors "
                 "offered; %ld transactions, %ld rolled back, %ld lost\n",
                 Totals.Steps, Totals.Raised, Totals.Deleted, Totals.Moved, Totals.Copied, Totals.Errors,
                 Totals.Transactions, Totals.RolledBack, Totals.Lost);
}


INSTANTIATE_TEST_SUITE_P(Seeds, RandomUse, ::testing::Range(0, 4));
