// TList (a list of untyped pointers) and TStrings/TStringList (strings with objects).
#pragma once

#include <vector>

#include "vcl/classes.h"

namespace vcl {

// A bounds-checked list of pointers; it owns none of them.
class TList : public TObject {
public:
    static const TMetaClass* StaticClass();
    const TMetaClass* ClassType() const override { return StaticClass(); }

    int Add(void* Item);  // returns the new item's index
    void Insert(int Index, void* Item);  // 0..Count
    void Delete(int Index);
    int Remove(void* Item);  // removes the first occurrence; its former index, or -1
    int IndexOf(void* Item) const;  // first occurrence, or -1
    void Clear() { FItems.clear(); }
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    int Count() const { return static_cast<int>(FItems.size()); }
    void* Get(int Index) const;
    void Put(int Index, void* Item);
    void* operator[](int Index) const { return Get(Index); }
    void* First() const { return Get(0); }
    void* Last() const { return Get(Count() - 1); }

private:
    void CheckIndex(int Index, int Limit) const;
    std::vector<void*> FItems;
};

enum TDuplicates : std::uint8_t { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
public:
    static const TMetaClass* StaticClass();
    const TMetaClass* ClassType() const override { return StaticClass(); }

    virtual int Count() const = 0;
    virtual AnsiString Get(int Index) const = 0;
    virtual void Put(int Index, const AnsiString& S) = 0;
    virtual TObject* GetObject(int Index) const = 0;
    virtual void PutObject(int Index, TObject* Obj) = 0;
    virtual int AddObject(const AnsiString& S, TObject* Obj);
    virtual void InsertObject(int Index, const AnsiString& S, TObject* Obj) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    virtual int IndexOf(const AnsiString& S) const;

    int Add(const AnsiString& S) { return AddObject(S, nullptr); }
    void Insert(int Index, const AnsiString& S) { InsertObject(Index, S, nullptr); }
    int IndexOfObject(TObject* Obj) const;
    // Read-only copies (const, so that `List[0] = S` does not compile into a silent no-op); Put writes.
    const AnsiString operator[](int Index) const { return Get(Index); }
    const AnsiString Strings(int Index) const { return Get(Index); }
    TObject* Objects(int Index) const { return GetObject(Index); }
    void AddStrings(const TStrings& Other);
    void Assign(TPersistent* Source) override;

    // Lines joined by "\n", each line ended by one.
    AnsiString Text() const;
    // Splits on "\n" (a "\r" before it is dropped); a last line without an ending counts.
    void SetText(const AnsiString& Value);
    // Comma-separated items; items holding blanks, commas or quotes are double-quoted,
    // with quotes doubled inside.
    AnsiString CommaText() const;
    void SetCommaText(const AnsiString& Value);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { if (FUpdateCount > 0) --FUpdateCount; }

protected:
    int FUpdateCount = 0;
};

// Strings with objects, optionally sorted. When Sorted, Add places a string at its place in
// ascending order (binary search) and Duplicates decides what an equal string does; Insert
// at a chosen index is then not allowed. Comparison is case-sensitive unless CaseSensitive is
// turned off. The list does not own its objects.
class TStringList : public TStrings {
public:
    static const TMetaClass* StaticClass();
    const TMetaClass* ClassType() const override { return StaticClass(); }

    int Count() const override { return static_cast<int>(FItems.size()); }
    AnsiString Get(int Index) const override;
    void Put(int Index, const AnsiString& S) override;
    TObject* GetObject(int Index) const override;
    void PutObject(int Index, TObject* Obj) override;
    int AddObject(const AnsiString& S, TObject* Obj) override;
    void InsertObject(int Index, const AnsiString& S, TObject* Obj) override;
    void Delete(int Index) override;
    void Clear() override { FItems.clear(); }
    int IndexOf(const AnsiString& S) const override;

    // Binary search of a sorted list: true when S is present; Index is its position, or the
    // position where it would be inserted.
    bool Find(const AnsiString& S, int& Index) const;
    void Sort();

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);  // turning it on sorts the list
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);

private:
    struct Item {
        AnsiString S;
        TObject* Obj;
    };
    int Compare(const AnsiString& A, const AnsiString& B) const;
    void CheckIndex(int Index, int Limit) const;

    std::vector<Item> FItems;
    bool FSorted = false;
    bool FCaseSensitive = true;
    TDuplicates FDuplicates = dupIgnore;
};

}  // namespace vcl
