// Random use: long seeded runs of user input through real messages and of application actions,
// with handlers that refuse, raise or rebuild at random, and the tree's invariants checked after
// every step. A run that breaks an invariant is shrunk to the shortest run of steps that still
// breaks it, which is printed so that it can become a regression test.
//
// RAMELO_RANDOM_SEED replays one seed; RAMELO_RANDOM_STEPS sets the steps of each run.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <sstream>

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
    return S;
}

// What the handlers do; each answer is drawn from the run's own choices.
struct THostile;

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

    // Makes every missing table and data source of the chain and links them again.
    void Rebuild() {
        static const char* const Names[] = {"customers", "orders", "items"};
        static const char* const Links[] = {"", "customer_id", "order_id"};
        for (int L = 0; L < 3; ++L) {
            if (!Tables[L]) {
                Tables[L] = new TTable(Form.get());
                Tables[L]->DatabaseName = Db.Path();
                Tables[L]->TableName = Names[L];
                if (L) Tables[L]->IndexFieldNames = Links[L];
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

    void ViewAction(TObject*, TRameloNode*, TRameloViewAction, bool& Continue) {
        if (Hostile) Continue = !Chance(5);
    }
    void NodeAction(TObject*, TRameloNode*, TRameloNode*, TDataSet*, TDataSet*, TRameloViewAction, bool& Continue) {
        if (Hostile) Continue = !Chance(10);
    }
    void DBError(TObject*, EDatabaseError*, TRameloNode*, TDataSet*, TRameloViewAction, TDataAction& Answer) {
        if (Hostile) Answer = static_cast<TDataAction>(Choose(3));
    }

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
    bool Hostile = false;  // handlers join in only while a step runs
    bool Refused = false;  // a change of selection was refused during the step
};

// What the runs did, for the figures printed at the end.
struct TTotals {
    long Steps = 0, Raised = 0, Deleted = 0, Moved = 0, Copied = 0, Errors = 0;
} Totals;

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
            W.Refused = false;
            const TTreeNodeGuard SelectedBefore(W.Tree->Selected);
            try {
                Did = Act(W);
            } catch (const Exception& E) {
                Did = FDoing + " raised \"" + E.Message + "\"";
                FLastFailed = true;  // refusals and database errors are the application's to handle
            }
            W.Hostile = false;
            W.Forget();
            FDescriptions.push_back(Did);
            if (FTrace) {
                TTreeNode* Sel = W.Tree->Selected;
                std::fprintf(stderr, "  %d: %s%s | selected %s, %d nodes, levels %d\n", FStep, Did.c_str(),
                             FLastFailed ? " (raised)" : "", Name(Sel).c_str(), W.Tree->Items->Count(), W.Tree->LevelCount());
            }
            if (std::string Broken = Check(W, SelectedBefore); !Broken.empty()) return Broken;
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
    static long Rows(TWorld& W) {
        return std::stol(W.Db.Scalar("SELECT (SELECT count(*) FROM customers) + (SELECT count(*) FROM orders) + (SELECT count(*) FROM items)"));
    }
    static TPoint CenterOf(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }
    static std::string Name(TTreeNode* N) { return N ? "'" + std::string(N->Text()) + "'" : "none"; }
    // Names the step about to run, for a step that raises.
    void Doing(std::string What) { FDoing = std::move(What); }

    // One step; answers what it did.
    std::string Act(TWorld& W) {
        FLastFailed = false;
        FSelectionStep = false;
        FDoing = "a step";
        FOtherWriter = false;
        // The counters then tell what this step's operations wrote.
        W.Tree->Reset_Counters();
        FRowsBefore = Rows(W);
        TCustomTreeView* T = W.Tree;
        switch (Pick(19)) {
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
                if (Pick(2))
                    W.Db.Exec("DELETE FROM items WHERE id = " + std::to_string(Item));
                else
                    W.Db.Exec("INSERT OR IGNORE INTO items VALUES (" + std::to_string(Item) + ", " + std::to_string(Order) + ", 'q', 2)");
                return "another writer on item " + std::to_string(Item);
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
                    Doing("delete the checked records");
                    W.Tree->DeleteSelectedNodes();
                    return FDoing;
                }
                TTreeNode* N = AnyNode(W);
                Doing(std::string(What == 1 ? "move" : "copy") + " the checked records onto " + Name(N));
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
                Doing(std::string(Copy ? "ctrl-drag " : "drag ") + Name(From) + " onto " + Name(To));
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
                Doing("right press on " + Name(N));
                W.Screen->HostMouse(WM_RBUTTONDOWN, P.X, P.Y, MK_RBUTTON);
                W.Screen->HostMouse(WM_RBUTTONUP, P.X, P.Y, 0);
                std::vector<TRameloViewAction> Offered;
                const TRameloViewActions Set = W.Tree->Get_TreeViewActions();
                for (int A = tvpNoAction; A <= tvpInsertNew; ++A)
                    if (Set.Contains(static_cast<TRameloViewAction>(A))) Offered.push_back(static_cast<TRameloViewAction>(A));
                if (Offered.empty()) return FDoing + ", nothing offered";
                const TRameloViewAction A = Offered[static_cast<std::size_t>(Pick(static_cast<int>(Offered.size())))];
                Doing(FDoing + ", then action " + std::to_string(static_cast<int>(A)));
                W.Tree->Execute_PopupMenu(A);
                return FDoing;
            }
            case 18: {  // an action run by the application on any node, offered or not
                TTreeNode* N = AnyNode(W);
                const auto A = static_cast<TRameloViewAction>(Pick(tvpInsertNew + 1));
                Doing("action " + std::to_string(static_cast<int>(A)) + " on " + Name(N));
                W.Tree->Execute_Action(static_cast<TRameloNode*>(N), A);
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
        // What the step's operations counted is what the database holds now.
        if (!FOtherWriter) {
            const long Expected = FRowsBefore - T->DeletedCount() + T->CopiedCount();
            if (Rows(W) != Expected)
                Broken << "the database holds " << Rows(W) << " records, the counters say " << Expected << "; ";
            if (T->FindComponent("RameloViewCopyTable")) Broken << "the working table was not freed; ";
        }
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
        // when each node of the path was built from the chain as it is now.
        // (A selection that did not move positioned nothing.)
        const bool Moved = !SelectedBefore || SelectedBefore.Node() != Sel;
        bool Current = FSelectionStep && Moved && !FLastFailed && !W.Refused && W.ChainWhole() && Sel && Sel->Level() <= T->LevelCount();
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
    std::string FDoing;
    bool FOtherWriter = false;  // the step wrote the file through another connection
    long FRowsBefore = 0;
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

}  // namespace

// Twenty seeds of 5,000 steps in four groups that run side by side.
class RandomUse : public ::testing::TestWithParam<int> {};

TEST_P(RandomUse, TheTreesInvariantsHoldThroughLongRandomRuns) {
    const int Steps = EnvInt("RAMELO_RANDOM_STEPS", 5000);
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
    std::fprintf(stderr, "random use: %ld steps, %ld raised; %ld records deleted, %ld moved, %ld copied; %ld database errors offered\n",
                 Totals.Steps, Totals.Raised, Totals.Deleted, Totals.Moved, Totals.Copied, Totals.Errors);
}


INSTANTIATE_TEST_SUITE_P(Seeds, RandomUse, ::testing::Range(0, 4));
