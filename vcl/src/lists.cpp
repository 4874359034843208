// TList, TStrings and TStringList.
#include "vcl/lists.h"

#include <algorithm>

#include "vcl/typinfo.h"

namespace vcl {

namespace {
// Implements a list of raw pointers, the general string list operations, and a string list that
// can keep itself sorted. TStrings builds searching, copying and text conversion on a few
// primitives such as Get, Count and InsertObject, which TStringList supplies. While FSorted is
// set, Find relies on the items being in the order Compare defines, so operations that could place
// a string elsewhere are refused and a change of the case rule sorts again. Indexes start at 0,
// and a bad one raises EListError.
[[noreturn]] void ListIndexError(int Index) { throw EListError(Format("List index out of bounds (%d)", Index)); }
}  // namespace

// Limit is the first index refused. Insert passes Count() + 1, so that an index equal to Count()
// appends.
void TList::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index >= Limit) ListIndexError(Index);
}

int TList::Add(void* Item) {
    FItems.push_back(Item);
    return Count() - 1;
}

void TList::Insert(int Index, void* Item) {
    CheckIndex(Index, Count() + 1);
    FItems.insert(FItems.begin() + Index, Item);
}

void TList::Delete(int Index) {
    CheckIndex(Index, Count());
    FItems.erase(FItems.begin() + Index);
}

// Removes the first match only and returns the index it had, or -1 when there was none.
int TList::Remove(void* Item) {
    const int I = IndexOf(Item);
    if (I >= 0) FItems.erase(FItems.begin() + I);
    return I;
}

int TList::IndexOf(void* Item) const {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

void TList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1, Count());
    CheckIndex(Index2, Count());
    std::swap(FItems[static_cast<std::size_t>(Index1)], FItems[static_cast<std::size_t>(Index2)]);
}

// NewIndex is the final position, counted after the item has been taken out: moving 0 to 2 in A,
// B, C gives B, C, A.
void TList::Move(int CurIndex, int NewIndex) {
    CheckIndex(CurIndex, Count());
    CheckIndex(NewIndex, Count());
    void* Item = FItems[static_cast<std::size_t>(CurIndex)];
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, Item);
}

void* TList::Get(int Index) const {
    CheckIndex(Index, Count());
    return FItems[static_cast<std::size_t>(Index)];
}

void TList::Put(int Index, void* Item) {
    CheckIndex(Index, Count());
    FItems[static_cast<std::size_t>(Index)] = Item;
}

// TStrings

int TStrings::AddObject(const AnsiString& S, TObject* Obj) {
    // Taken before the insertion, the count is the index the new string will have.
    const int I = Count();
    InsertObject(I, S, Obj);
    return I;
}

int TStrings::IndexOf(const AnsiString& S) const {
    for (int I = 0; I < Count(); ++I)
        if (Get(I) == S) return I;
    return -1;
}

int TStrings::IndexOfObject(TObject* Obj) const {
    for (int I = 0; I < Count(); ++I)
        if (GetObject(I) == Obj) return I;
    return -1;
}

void TStrings::AddStrings(const TStrings& Other) {
    for (int I = 0; I < Other.Count(); ++I) AddObject(Other.Get(I), Other.GetObject(I));
}

void TStrings::Assign(TPersistent* Source) {
    if (auto* S = dynamic_cast<TStrings*>(Source)) {
        // Assigning a list to itself must stop here, as Clear would empty the source before it is
        // copied.
        if (S == this) return;
        Clear();
        AddStrings(*S);
        return;
    }
    TPersistent::Assign(Source);
}

AnsiString TStrings::Text() const {
    AnsiString R;
    // The last string gets a newline too. SetText starts no further line after a final newline, so
    // the number of lines survives the round trip.
    for (int I = 0; I < Count(); ++I) R += Get(I) + "\n";
    return R;
}

// Splits at "\n" and drops one "\r" before it: "a\r\nb" gives "a" and "b". "a\n" gives one string,
// "a\n\n" gives "a" and an empty one, and empty text gives none.
void TStrings::SetText(const AnsiString& Value) {
    Clear();
    std::size_t Start = 0;
    while (Start < Value.size()) {
        std::size_t End = Value.find('\n', Start);
        if (End == AnsiString::npos) End = Value.size();
        std::size_t LineEnd = End;
        if (LineEnd > Start && Value[LineEnd - 1] == '\r') --LineEnd;
        Add(Value.substr(Start, LineEnd - Start));
        Start = End + 1;
    }
}

AnsiString TStrings::CommaText() const {
    AnsiString R;
    for (int I = 0; I < Count(); ++I) {
        if (I) R += ',';
        const AnsiString S = Get(I);
        // SetCommaText splits unquoted text at blanks and control characters as well as commas, so
        // strings with these need quotes. An empty string is quoted to tell a list holding one
        // empty string from an empty list. The strings a b and say "x" become "a b","say ""x""".
        const bool Quote = S.empty() || S.find_first_of(" ,\"") != AnsiString::npos ||
                           std::any_of(S.begin(), S.end(), [](char C) { return static_cast<unsigned char>(C) < ' '; });
        if (!Quote) {
            R += S;
            continue;
        }
        R += '"';
        for (char C : S) {
            if (C == '"') R += '"';
            R += C;
        }
        R += '"';
    }
    return R;
}

// Reads items separated by commas or blanks: a b,"c ""d""" gives the three strings a, b and c "d".
// The old contents are cleared first.
void TStrings::SetCommaText(const AnsiString& Value) {
    Clear();
    std::size_t I = 0;
    const std::size_t N = Value.size();
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass
    // for blanks.
    auto SkipBlanks = [&] {
        while (I < N && static_cast<unsigned char>(Value[I]) <= ' ') ++I;
    };
    SkipBlanks();
    while (I < N) {
        AnsiString Item;
        if (Value[I] == '"') {
            ++I;
            // A quoted item with no closing quote runs to the end of the text.
            while (I < N) {
                if (Value[I] == '"') {
                    // A doubled quote stands for one quote inside the item; a single one ends it.
                    if (I + 1 < N && Value[I + 1] == '"') {
                        Item += '"';
                        I += 2;
                        continue;
                    }
                    ++I;
                    break;
                }
                Item += Value[I++];
            }
            // Anything between the closing quote and the next separator is dropped.
            while (I < N && Value[I] != ',' && static_cast<unsigned char>(Value[I]) > ' ') ++I;
        } else {
            while (I < N && Value[I] != ',' && static_cast<unsigned char>(Value[I]) > ' ') Item += Value[I++];
        }
        Add(Item);
        SkipBlanks();
        // One comma is consumed per item, so in "a,,b" the next round starts on the second comma
        // and adds an empty string.
        if (I < N && Value[I] == ',') {
            ++I;
            SkipBlanks();
            if (I == N) Add(AnsiString());  // a trailing comma ends with an empty item
        }
    }
}

// TStringList

void TStringList::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index >= Limit) ListIndexError(Index);
}

// Sort, Find and IndexOf share this comparison. The binary search works only while the items were
// sorted by the same rule.
int TStringList::Compare(const AnsiString& A, const AnsiString& B) const {
    if (FCaseSensitive) return A.compare(B);
    return LowerCase(A).compare(LowerCase(B));
}

AnsiString TStringList::Get(int Index) const {
    CheckIndex(Index, Count());
    return FItems[static_cast<std::size_t>(Index)].S;
}

void TStringList::Put(int Index, const AnsiString& S) {
    // A new string could break the order. PutObject has no such check, since objects play no part
    // in sorting.
    if (FSorted) throw EListError("Operation not allowed on sorted list");
    CheckIndex(Index, Count());
    FItems[static_cast<std::size_t>(Index)].S = S;
}

TObject* TStringList::GetObject(int Index) const {
    CheckIndex(Index, Count());
    return FItems[static_cast<std::size_t>(Index)].Obj;
}

void TStringList::PutObject(int Index, TObject* Obj) {
    CheckIndex(Index, Count());
    FItems[static_cast<std::size_t>(Index)].Obj = Obj;
}

// An unsorted list appends without looking at FDuplicates. A sorted one picks the position itself,
// so the returned index need not be the last.
int TStringList::AddObject(const AnsiString& S, TObject* Obj) {
    if (!FSorted) {
        FItems.push_back({S, Obj});
        return Count() - 1;
    }
    int Index = 0;
    // Index is set even when Find returns false, and is then the place to insert.
    if (Find(S, Index)) {
        switch (FDuplicates) {
            case dupIgnore:
                // The existing entry stays as it is, and Obj is not stored.
                return Index;
            case dupError:
                throw EListError("String list does not allow duplicates");
            case dupAccept:
                // After the last equal string, so equal strings keep the order of adding.
                while (Index < Count() && Compare(FItems[static_cast<std::size_t>(Index)].S, S) == 0) ++Index;
                break;
        }
    }
    FItems.insert(FItems.begin() + Index, Item{S, Obj});
    return Index;
}

void TStringList::InsertObject(int Index, const AnsiString& S, TObject* Obj) {
    if (FSorted) throw EListError("Operation not allowed on sorted list");
    CheckIndex(Index, Count() + 1);
    FItems.insert(FItems.begin() + Index, Item{S, Obj});
}

void TStringList::Delete(int Index) {
    CheckIndex(Index, Count());
    FItems.erase(FItems.begin() + Index);
}

int TStringList::IndexOf(const AnsiString& S) const {
    if (FSorted) {
        int Index = 0;
        return Find(S, Index) ? Index : -1;
    }
    for (int I = 0; I < Count(); ++I)
        if (Compare(FItems[static_cast<std::size_t>(I)].S, S) == 0) return I;
    return -1;
}

// Needs sorted items. Looking for "d" in "a", "c", "e" tries "c", moves Lo to 2, tries "e", and
// ends with Index 2 and false.
bool TStringList::Find(const AnsiString& S, int& Index) const {
    // Lower bound: the first position whose string is not less than S.
    int Lo = 0, Hi = Count();
    while (Lo < Hi) {
        const int Mid = Lo + (Hi - Lo) / 2;
        if (Compare(FItems[static_cast<std::size_t>(Mid)].S, S) < 0)
            Lo = Mid + 1;
        else
            Hi = Mid;
    }
    Index = Lo;
    return Lo < Count() && Compare(FItems[static_cast<std::size_t>(Lo)].S, S) == 0;
}

void TStringList::Sort() {
    // The stable sort leaves strings that compare equal in their previous order.
    std::stable_sort(FItems.begin(), FItems.end(), [this](const Item& A, const Item& B) { return Compare(A.S, B.S) < 0; });
}

void TStringList::SetSorted(bool Value) {
    // Strings already in the list are sorted but duplicates are not removed, whatever FDuplicates
    // says. Switching sorting off keeps the current order.
    if (Value && !FSorted) Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (Value == FCaseSensitive) return;
    FCaseSensitive = Value;
    // The old order may be wrong under the new case rule, and Find would then miss strings.
    if (FSorted) Sort();
}

VCL_CLASS_BEGIN(TList, TObject)
VCL_CLASS_END_NO_FACTORY(TList, TObject)
VCL_CLASS_BEGIN(TStrings, TPersistent)
VCL_CLASS_END_NO_FACTORY(TStrings, TPersistent)
VCL_CLASS_BEGIN(TStringList, TStrings)
VCL_CLASS_END_NO_FACTORY(TStringList, TStrings)

}  // namespace vcl
