// Form files: the text form of a component and the components it owns, made of their
// published properties in declaration order.
//
//     object CustomersForm: TForm
//       Caption = 'Customers'
//       Font.Name = 'Fixed'
//       object Orders: TQuery
//         SQL.Strings = (
//           'select * from orders'
//           'where customer_id = :id')
//         Params = <
//           item
//             Name = 'id'
//           end>
//         DataSource = CustomersSource
//         AfterOpen = OrdersOpened
//       end
//     end
//
// Values: integers, floats, strings in quotes ('it''s'; a byte that is a control character
// or not part of valid UTF-8 is written #nnn outside the quotes, so any bytes round-trip),
// True and False, enumeration values and component references by name, nil, sets as
// [name, name], string lists as ( 'line' 'line' ), collections as < item ... end >. Events
// name a handler that the form publishes (TCustomForm::PublishMethod). A control is written
// inside the object of its parent control.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "vcl/classes.h"
#include "vcl/typinfo.h"

namespace vcl {

// A form file that cannot be read: what is wrong and on which line (1-based; 0 when the
// fault lies with no line).
class EReadError : public Exception {
public:
    EReadError(int Line, const AnsiString& Msg);
    int Line;
};

// A component that cannot be written as it stands (a reference to a component that the form
// does not own, an event bound to a method the form does not publish).
class EWriteError : public Exception {
public:
    using Exception::Exception;
};

enum TFormValueKind : std::uint8_t { fvInteger, fvFloat, fvString, fvIdent, fvSet, fvList, fvCollection };

struct TFormProperty;

// One value of a form file, as written.
struct TFormValue {
    TFormValueKind Kind = fvIdent;
    std::int64_t Integer = 0;
    double Float = 0;
    AnsiString Text;                                  // a string's bytes, an identifier
    std::vector<AnsiString> Names;                    // a set's members
    std::vector<TFormValue> Items;                    // a list's values
    std::vector<std::vector<TFormProperty>> Collection;  // a collection's items
    int Line = 0;
};

struct TFormProperty {
    AnsiString Name;  // a dotted path for a sub-object's property: "Font.Name", "SQL.Strings"
    TFormValue Value;
    int Line = 0;
    // The value exactly as the file had it; the printer writes it again while it is set, so an
    // unchanged property is written back byte for byte. Empty for a value made in memory.
    AnsiString Source;
};

struct TFormObject {
    AnsiString Name;
    AnsiString ClassName;
    std::vector<TFormProperty> Properties;
    std::vector<TFormObject> Children;
    int Line = 0;
};

// Form files larger than this, or nested deeper, are refused as they are read.
inline constexpr std::size_t MaxFormFileSize = 16 * 1024 * 1024;
inline constexpr int MaxFormNesting = 64;

// Text to tree and back. ParseForm raises EReadError on a syntax error, a file cut short, one
// too large or nested too deeply. PrintForm writes two spaces of indentation a level.
TFormObject ParseForm(std::string_view Text);
TFormValue ParseFormValue(std::string_view Text);  // one value, as on the right of a '='
AnsiString PrintForm(const TFormObject& Form);
AnsiString PrintFormValue(const TFormValue& Value, int Indent = 0);

// Components to tree: Root with its properties and, nested, every component it owns.
TFormObject WriteComponentForm(const TComponent& Root);
// The published properties of Obj (a component or a sub-object), all of them.
std::vector<TFormProperty> WriteProperties(const TPersistent& Obj, const TComponent& Root);
AnsiString WriteComponentText(const TComponent& Root);

struct TFormReadOptions {
    // Makes Root and every component read into it design-mode components (csDesigning).
    bool Designing = false;
    // Finds the handler for an event (Name, the event's property, the form file's line): the
    // default looks among the methods that Root, a form, publishes and raises EReadError
    // when there is none or it is of another event type. A designer that has no code answers
    // with an unassigned method, keeping the name in the file.
    std::function<TMethod(const AnsiString& Name, const TPropInfo& Event, int Line)> FindMethod;
};

// Reads Form into Root, whose class must be Form's class: Root's properties, and a new
// component owned by Root for each object inside. References are resolved once every
// component exists, then every component's Loaded runs (datasets open then). On any error
// the components made by the read are destroyed again and EReadError names the line.
void ReadComponentForm(TComponent* Root, const TFormObject& Form, const TFormReadOptions& Options = {});
void ReadComponentText(TComponent* Root, std::string_view Text, const TFormReadOptions& Options = {});
// Makes the root component itself from the class registry, owned by Owner, and reads it;
// nothing is left behind when the read fails.
TComponent* CreateComponentFromText(std::string_view Text, TComponent* Owner, const TFormReadOptions& Options = {});

// Applies one property (a dotted path) to Obj as the reader does; a component reference is
// looked up among Root's components at once. For a designer's single edit.
void ReadProperty(TComponent& Root, TPersistent& Obj, const TFormProperty& Property,
                  const TFormReadOptions& Options = {});

}  // namespace vcl
