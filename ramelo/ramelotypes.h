// Public types of the component: its enumerations, the action set, the event types, the
// exception classes and the check-box state indexes.
#pragma once

#include <cstdint>

#include <vcl/events.h>
#include <vcl/sets.h>
#include <vcl/typinfo.h>
#include <vcldb/db.h>

namespace ramelo {

using namespace vcl;

class TRameloNode;

// Which fields of a record make up a node's text.
enum TNodeDisplayStrategy : std::uint8_t { ndsOnVisible, ndsOnTag };

// Which nodes may carry a check mark.
enum TTreeSelectStrategy : std::uint8_t {
    tssOneSelect,
    tssMultiSelect,
    tssMultiSelectOnTag,
    tssMultiSelectOnLast,
    tssMultiSelectOnOneLevel,
};

// Whether a drag while no node is checked takes the selected node as the checked set.
enum TTreeSelectBehaviour : std::uint8_t { tsbOneisNotMany, tsbOneisMany };

// Whether the tree offers record operations and dropping.
enum TTreeInsertStrategy : std::uint8_t { tisNoInsert, tisInsert };

// Why the image and expand-button hooks are called.
enum TTreeNodePhase : std::uint8_t { tnpExpand, tnpCollapse };

// What the tree does or is asked to do; the numbers are the bit positions in TRameloViewActions.
enum TRameloViewAction : std::uint8_t {
    tvpNoAction,
    tvpExpandNode,
    tvpCollapseNode,
    tvpDeleteSelect,
    tvpCutSelect,
    tvpCopySelect,
    tvpPasteSelect,
    tvpChangeSelect,
    tvpClearSelect,
    tvpRefreshSelect,
    tvpInsertNew,
};

// Set of actions held in 16 bits: member n is bit n.
using TRameloViewActions = TSet<TRameloViewAction, std::uint16_t>;

// A database error met during an operation, offered to the application.
using TTreeDBErrorEvent = TEvent<void(TObject* Sender, EDatabaseError* E, TRameloNode* NodeAt, TDataSet* Table,
                                      TRameloViewAction Action, TDataAction& ErrAction)>;
// Table information asked of the application for a level whose dataset is not a table.
using TAskQueryEvent = TEvent<void(TObject* Sender, int Level, AnsiString& DatabaseName, TFileName& TableName,
                                   AnsiString& MasterFields)>;
// Permission for a step on a single record.
using TTreeNodeActionEvent = TEvent<void(TObject* Sender, TRameloNode* NodeFrom, TRameloNode* NodeAt,
                                         TDataSet* TableFrom, TDataSet* TableAt, TRameloViewAction Action,
                                         bool& Continue)>;
// Permission for a delete, move or copy of the checked records before it starts.
using TTreeViewActionEvent =
    TEvent<void(TObject* Sender, TRameloNode* NodeAt, TRameloViewAction Action, bool& Continue)>;
// Start (BeginPhase true) and end of an expansion, a collapse, a delete, a move or a copy.
using TFireActionEvent = TEvent<void(TObject* Sender, TRameloViewAction Action, bool BeginPhase)>;

// The component's own errors are database errors, so every handler of those catches them too.
class ERameloWorkingTableError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};
class ERameloIndexNeededError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};
class ERameloMasterFieldsError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};
class ERameloInvalidLevelError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};
// A delete, move or copy writes nothing where it would not write what the user chose: a
// record it cannot reach, a target without a key, a record moved under itself, a cut or
// copied record that is gone. Offered to OnTreeDBError like the other errors.
class ERameloRecordError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Whether an action at a node can succeed (Check_Action), and if not why, in words for the user.
struct TActionCheck {
    bool Allowed = true;
    AnsiString Reason;
    explicit operator bool() const { return Allowed; }
};

inline constexpr const char* SNeedTableName = "Need table name information";
inline constexpr const char* SNeedIndexName = "Need an index name.";
inline constexpr const char* SNeedMasterFields = "Need Masterfields information";
inline constexpr const char* SInvalidLevel = "Level Index out of range. You're on a leaf node";

// State indexes of a check box: [0] not checked, [1] checked. Any other state index: no box.
extern const std::int32_t STATEBOXARRAY[2];

}  // namespace ramelo

VCL_ENUM_NAMES(ramelo::TNodeDisplayStrategy, "ndsOnVisible", "ndsOnTag");
VCL_ENUM_NAMES(ramelo::TTreeSelectStrategy, "tssOneSelect", "tssMultiSelect", "tssMultiSelectOnTag",
               "tssMultiSelectOnLast", "tssMultiSelectOnOneLevel");
VCL_ENUM_NAMES(ramelo::TTreeSelectBehaviour, "tsbOneisNotMany", "tsbOneisMany");
VCL_ENUM_NAMES(ramelo::TTreeInsertStrategy, "tisNoInsert", "tisInsert");
VCL_ENUM_NAMES(ramelo::TTreeNodePhase, "tnpExpand", "tnpCollapse");
VCL_ENUM_NAMES(ramelo::TRameloViewAction, "tvpNoAction", "tvpExpandNode", "tvpCollapseNode", "tvpDeleteSelect",
               "tvpCutSelect", "tvpCopySelect", "tvpPasteSelect", "tvpChangeSelect", "tvpClearSelect",
               "tvpRefreshSelect", "tvpInsertNew");
