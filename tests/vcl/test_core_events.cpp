// Tests of events as bound method pointers: binding, calling, Assigned and the TMethod round trip.
#include <gtest/gtest.h>

#include <vector>

#include "vcl/classes.h"
#include "vcl/events.h"

using namespace vcl;

namespace {

using TAskEvent = TEvent<void(TObject* Sender, int Level, AnsiString& Answer, bool& Continue)>;
using TCountEvent = TEvent<int(int)>;

// The methods that bring Id into their results show which object a call reached: Ask(5) on the
// handler with Id 2 answers "2:5", and Twice(10) on Id 1 gives 21. Seen records the senders.
class THandler : public TObject {
public:
    explicit THandler(int AId) : Id(AId) {}
    void Ask(TObject* Sender, int Level, AnsiString& Answer, bool& Continue) {
        Seen.push_back(Sender);
        Answer = Format("%d:%d", Id, Level);
        Continue = false;
    }
    int Twice(int X) { return 2 * X + Id; }
    virtual int Kind(int) { return 1; }
    int Id;
    std::vector<TObject*> Seen;
};

class TDerivedHandler : public THandler {
public:
    using THandler::THandler;
    int Kind(int) override { return 2; }
};

// A handler whose method lives in a second base class, so the object pointer must be adjusted.
class TPadding {
public:
    virtual ~TPadding() = default;
    // Together with the virtual destructor this gives the first base a size, so the THandler part
    // of TMixedHandler starts at a different address from the whole object.
    long Filler = 0;
};
class TMixedHandler : public TPadding, public THandler {
public:
    TMixedHandler() : THandler(7) {}
};

TEST(Event, UnassignedUntilBound) {
    TNotifyEvent E;
    EXPECT_FALSE(E.Assigned());
    THandler H(1);
    TAskEvent Ask(&H, &THandler::Ask);
    EXPECT_TRUE(Ask.Assigned());
    Ask.Clear();
    EXPECT_FALSE(Ask.Assigned());
    Ask = TAskEvent(&H, &THandler::Ask);
    Ask = nullptr;
    EXPECT_FALSE(Ask.Assigned());
}

TEST(Event, CallReachesTheBoundObjectAndReturnsByReference) {
    THandler H1(1), H2(2);
    TAskEvent Ask(&H2, &THandler::Ask);
    AnsiString Answer = "preset";
    bool Continue = true;
    Ask(&H1, 5, Answer, Continue);
    EXPECT_EQ(Answer, "2:5");
    EXPECT_FALSE(Continue);
    // H1 is only the sender here. Its empty list shows that the call went to the bound H2.
    EXPECT_TRUE(H1.Seen.empty());
    EXPECT_EQ(H2.Seen, std::vector<TObject*>{&H1});

    TCountEvent Count;
    Count.Bind(&H1, &THandler::Twice);
    EXPECT_EQ(Count(10), 21);
}

TEST(Event, VirtualMethodDispatchesOnTheObject) {
    TDerivedHandler D(0);
    // The pointer names the base method, but calling through a pointer to a virtual member still
    // picks the override, hence 2.
    const TCountEvent Kind(&D, &THandler::Kind);
    EXPECT_EQ(Kind(0), 2);
}

TEST(Event, MethodOfABaseClassBindsToTheRightSubobject) {
    TMixedHandler M;
    const TCountEvent Twice(&M, &THandler::Twice);
    // The result is 2 * 1 + 7. Without the adjusted pointer, Id would be read from the wrong place
    // in the object.
    EXPECT_EQ(Twice(1), 9);  // reads Id of the THandler part
    EXPECT_EQ(Twice.Data, static_cast<THandler*>(&M));
}

TEST(Event, TypeErasedFormRoundTrips) {
    THandler H(3), Other(3);
    const TCountEvent Original(&H, &THandler::Twice);
    // TMethod does not carry the signature, so FromMethod must be called on the same event type
    // that was stored.
    const TMethod Stored = Original;
    const TCountEvent Back = TCountEvent::FromMethod(Stored);
    EXPECT_TRUE(Back.Assigned());
    EXPECT_EQ(Back(4), 11);
    EXPECT_EQ(Stored, static_cast<const TMethod&>(Back));
    // Other has the same Id and would return the same numbers, so only the object's address can
    // tell the two apart.
    EXPECT_FALSE(Stored == TMethod(TCountEvent(&Other, &THandler::Twice)));  // another object
    EXPECT_FALSE(Stored == TMethod(TCountEvent(&H, &THandler::Kind)));       // another method
    EXPECT_FALSE(TCountEvent::FromMethod(TMethod()).Assigned());
}

}  // namespace
