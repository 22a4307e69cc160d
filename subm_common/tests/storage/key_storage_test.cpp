/*
 * Pins down how the key store changes values and tells its subscribers. Set and SetMany change the
 * values first and then call key, type and all-change handlers in that order, while
 * DeleteAllValues reports first and removes afterwards. The tests record the calls with Calls, or
 * use small lambdas that call back into the store in the middle of a pass, and compare keys,
 * values, order and sequence numbers. A parameterized suite repeats the rules for such reentrant
 * calls for each kind of subscription.
 */
#include "storage/key_storage.h"

#include "storage/test_records.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Storage::NotifyList;
using Storage::NotifyStruct;
using test::MakeCounter;
using test::MakeLabel;

// Every call of a handler with the keys it was given.
struct Calls {
    std::vector<std::vector<std::wstring>> keys;
    std::vector<NotifyList> lists;

    // The lambda holds a pointer to this Calls, so the object must stay where it is for as long as
    // the store may notify. Both vectors grow together, so the same index in keys and lists means
    // the same call.
    Storage::ChangeHandler Handler() {
        return [this](const NotifyList& list) {
            std::vector<std::wstring> k;
            for (const NotifyStruct& r : list)
                k.push_back(r.key);
            keys.push_back(k);
            lists.push_back(list);
        };
    }
};

class KeyStorageTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with an empty store and
    // unused slots. The tests that compare exact handle numbers depend on this.
    std::shared_ptr<Storage::KeyStorage> _store = Storage::KeyStorage::Create();
};

TEST_F(KeyStorageTest, SetOfNewKeyReportsNoOldValue) {
    Calls all;
    _store->SubscribeAll(all.Handler());
    const auto op = Storage::NewSystemOperationInfo(L"T::Set");
    const Storage::ValuePtr value = MakeCounter(1);
    _store->Set(L"A", value, op);
    ASSERT_EQ(all.lists.size(), 1u);
    const NotifyStruct& r = all.lists[0].at(0);
    EXPECT_EQ(r.key, L"A");
    EXPECT_EQ(r.typeId, L"Counter");
    EXPECT_FALSE(r.oldValue);
    // Compares pointers, not contents: the object given to Set must itself be reported, and an
    // equal copy would fail.
    EXPECT_EQ(r.newValue, value);
    EXPECT_EQ(r.operationInfo, op);
    EXPECT_EQ(_store->Get(L"A"), value);
}

TEST_F(KeyStorageTest, NullForMissingKeyNotifiesNobody) {
    Calls all, key, type;
    _store->SubscribeAll(all.Handler());
    _store->SubscribeKey(L"A", key.Handler());
    _store->SubscribeType(L"Counter", type.Handler());
    // Null means delete. With nothing stored under A there is no change, so no kind of subscriber
    // is called and no empty entry is left behind.
    _store->Set(L"A", nullptr, nullptr);
    EXPECT_TRUE(all.lists.empty() && key.lists.empty() && type.lists.empty());
    EXPECT_TRUE(_store->IsEmpty());
}

TEST_F(KeyStorageTest, NullForExistingKeyDeletesWithOldType) {
    const Storage::ValuePtr old = MakeCounter(1);
    _store->Set(L"A", old, nullptr);
    Calls type;
    _store->SubscribeType(L"Counter", type.Handler());
    _store->Set(L"A", nullptr, nullptr);
    ASSERT_EQ(type.lists.size(), 1u);
    const NotifyStruct& r = type.lists[0].at(0);
    EXPECT_EQ(r.oldValue, old);
    EXPECT_FALSE(r.newValue);
    // A null new value has no type, so the record takes its type from the value that was removed.
    // Without that, Counter subscribers would never hear of deletions.
    EXPECT_EQ(r.typeId, L"Counter");
    EXPECT_FALSE(_store->Get(L"A"));
    EXPECT_EQ(_store->Count(), 0u);
}

TEST_F(KeyStorageTest, SameValueAgainIsStillReported) {
    const Storage::ValuePtr value = MakeCounter(1);
    _store->Set(L"A", value, nullptr);
    Calls all;
    _store->SubscribeAll(all.Handler());
    // The store does not compare old and new. Here both sides of the record are the same object,
    // and subscribers that care have to filter for themselves.
    _store->Set(L"A", value, nullptr);
    ASSERT_EQ(all.lists.size(), 1u);
    EXPECT_EQ(all.lists[0].at(0).oldValue, value);
}

TEST_F(KeyStorageTest, HandlersSeeNewStateAndRunInKindOrder) {
    std::vector<std::string> order;
    // Subscribed in the reverse of the expected order, so the result cannot come from the order of
    // registration. The key handler runs first and already reads 9, so the value is stored before
    // any handler is called.
    _store->SubscribeAll([&](const NotifyList&) { order.push_back("all"); });
    _store->SubscribeType(L"Counter", [&](const NotifyList&) { order.push_back("type"); });
    _store->SubscribeKey(L"A", [&](const NotifyList&) {
        order.push_back("key");
        EXPECT_EQ(test::CountOf(_store->Get(L"A")), 9);
    });
    _store->Set(L"A", MakeCounter(9), nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"key", "type", "all"}));
}

TEST_F(KeyStorageTest, KeyAndTypeSubscribersOnlyHearTheirs) {
    Calls keyA, counter;
    _store->SubscribeKey(L"A", keyA.Handler());
    _store->SubscribeType(L"Counter", counter.Handler());
    _store->Set(L"B", MakeCounter(1), nullptr);
    _store->Set(L"A", MakeLabel(L"x"), nullptr);
    // Deletes a Counter, which is why the type subscriber hears B twice: once when it is stored
    // and once when it goes. The Label stored under A reaches only the key subscriber.
    _store->Set(L"B", nullptr, nullptr);
    EXPECT_EQ(keyA.keys, (std::vector<std::vector<std::wstring>>{{L"A"}}));
    EXPECT_EQ(counter.keys, (std::vector<std::vector<std::wstring>>{{L"B"}, {L"B"}}));
}

TEST_F(KeyStorageTest, SetManySplitsListByTypeWhenTypesDiffer) {
    _store->Set(L"gone", MakeCounter(0), nullptr);
    Calls all, counter, label, keyB;
    _store->SubscribeAll(all.Handler());
    _store->SubscribeType(L"Counter", counter.Handler());
    _store->SubscribeType(L"Label", label.Handler());
    _store->SubscribeKey(L"B", keyB.Handler());
    // The null for "missing" deletes nothing and leaves no record, while "gone" is a real deletion
    // and counts as a Counter by its old value. The all-change handler gets the three remaining
    // records in one list in input order, the Counter handler gets A and gone, and the Label and
    // key handlers get B alone.
    _store->SetMany(
        {{L"A", MakeCounter(1)}, {L"missing", nullptr}, {L"B", MakeLabel(L"b")}, {L"gone", nullptr}},
        nullptr);
    EXPECT_EQ(all.keys, (std::vector<std::vector<std::wstring>>{{L"A", L"B", L"gone"}}));
    EXPECT_EQ(counter.keys, (std::vector<std::vector<std::wstring>>{{L"A", L"gone"}}));
    EXPECT_EQ(label.keys, (std::vector<std::vector<std::wstring>>{{L"B"}}));
    EXPECT_EQ(keyB.keys, (std::vector<std::vector<std::wstring>>{{L"B"}}));
}

TEST_F(KeyStorageTest, SetManyOfOneTypeGivesWholeList) {
    Calls counter;
    _store->SubscribeType(L"Counter", counter.Handler());
    _store->SetMany({{L"B", MakeCounter(1)}, {L"A", MakeCounter(2)}}, nullptr);
    // The list keeps the order of the input, B before A, and is not sorted by key.
    EXPECT_EQ(counter.keys, (std::vector<std::vector<std::wstring>>{{L"B", L"A"}}));
}

TEST_F(KeyStorageTest, EmptySetManyCallsOnlyAllChangeHandlers) {
    Calls all, counter;
    _store->SubscribeAll(all.Handler());
    _store->SubscribeType(L"Counter", counter.Handler());
    _store->SetMany({}, nullptr);
    _store->SetMany({{L"missing", nullptr}}, nullptr);
    // Both calls end up with no records, yet all-change handlers still run with an empty list each
    // time, unlike Set with null for a missing key. Such a handler must not assume a first
    // element.
    EXPECT_EQ(all.keys, (std::vector<std::vector<std::wstring>>{{}, {}}));
    EXPECT_TRUE(counter.keys.empty());
}

TEST_F(KeyStorageTest, SetSilentlyNotifiesNobodyAndIgnoresNull) {
    Calls all;
    _store->SubscribeAll(all.Handler());
    _store->SetSilently(L"A", MakeCounter(1));
    _store->SetSilently(L"A", nullptr);
    // Replaces 1 with 2 without starting a pass, so a subscriber cannot tell that its copy is out
    // of date.
    _store->SetSilently(L"A", MakeCounter(2));
    EXPECT_TRUE(all.lists.empty());
    EXPECT_EQ(test::CountOf(_store->Get(L"A")), 2);
}

TEST_F(KeyStorageTest, DeleteAllValuesOnEmptyStoreDoesNothing) {
    Calls all;
    _store->SubscribeAll(all.Handler());
    // An empty store gives no call at all, not even one with an empty list as SetMany does.
    _store->DeleteAllValues();
    EXPECT_TRUE(all.lists.empty());
}

TEST_F(KeyStorageTest, DeleteAllValuesReportsBeforeRemoving) {
    _store->Set(L"B", MakeLabel(L"b"), nullptr);
    _store->Set(L"A", MakeCounter(1), nullptr);
    Calls all, label;
    bool seenDuringPass = false;
    _store->SubscribeType(L"Label", label.Handler());
    // Reads the store from inside the pass. Both values must still be there, since they are
    // removed only after the handlers have returned.
    _store->SubscribeAll([&](const NotifyList& list) {
        all.Handler()(list);
        seenDuringPass = _store->Get(L"A") && _store->Get(L"B");
    });
    _store->DeleteAllValues();
    ASSERT_EQ(all.lists.size(), 1u);
    // B was stored first, but the records come in key order.
    EXPECT_EQ(all.keys[0], (std::vector<std::wstring>{L"A", L"B"}));
    const auto& op = all.lists[0][0].operationInfo;
    ASSERT_TRUE(op);
    EXPECT_EQ(op->operation, L"KeyStorage::DeleteAllValues");
    EXPECT_EQ(op->initiator, L"System");
    // All records of the pass share one operation object, so a subscriber can tell by the pointer
    // that they belong together.
    EXPECT_EQ(all.lists[0][1].operationInfo, op);
    EXPECT_FALSE(all.lists[0][0].newValue);
    EXPECT_EQ(all.lists[0][1].typeId, L"Label");
    EXPECT_EQ(label.keys, (std::vector<std::vector<std::wstring>>{{L"B"}}));
    EXPECT_TRUE(seenDuringPass);
    EXPECT_TRUE(_store->IsEmpty());
}

TEST_F(KeyStorageTest, DeleteAllValuesKeepsWhatHandlersStoredDuringThePass) {
    _store->Set(L"A", MakeCounter(1), nullptr);
    _store->Set(L"B", MakeCounter(2), nullptr);
    bool inside = false;
    _store->SubscribeAll([&](const NotifyList&) {
        if (inside)
            return;
        // Set before the nested calls, because each of them notifies this same handler again and
        // would otherwise recurse without end.
        inside = true;
        _store->Set(L"A", MakeCounter(10), nullptr);
        _store->Set(L"C", MakeCounter(3), nullptr);
    });
    _store->DeleteAllValues();
    // Only values that are still the reported ones are removed. A was replaced by 10 and C is new,
    // so both stay; B was left alone and goes.
    EXPECT_EQ(_store->Count(), 2u);
    EXPECT_EQ(test::CountOf(_store->Get(L"A")), 10);
    EXPECT_EQ(test::CountOf(_store->Get(L"C")), 3);
    EXPECT_FALSE(_store->Get(L"B"));
}

// A change made by an earlier handler reaches later handlers before the change that caused it; the
// sequence numbers tell which record holds the key's newer state.
TEST_F(KeyStorageTest, SequenceNumbersOrderNestedChanges) {
    _store->SubscribeAll([&](const NotifyList& list) {
        // Reacts to 1 only, so the nested change to 2 does not trigger another one. Its pass runs
        // to the end inside this handler, which is why the second subscriber records 2 before it
        // sees 1.
        if (test::CountOf(list.at(0).newValue) == 1)
            _store->Set(L"A", MakeCounter(2), nullptr);
    });
    std::vector<NotifyStruct> seen;
    _store->SubscribeAll([&](const NotifyList& list) { seen.insert(seen.end(), list.begin(), list.end()); });
    _store->Set(L"A", MakeCounter(1), nullptr);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(test::CountOf(seen[0].newValue), 2);
    EXPECT_EQ(test::CountOf(seen[1].newValue), 1);
    EXPECT_GT(seen[0].sequence, seen[1].sequence);
    // A writer that keeps the record with the highest number per key ends with the stored value.
    std::map<std::wstring, NotifyStruct> latest;
    for (const NotifyStruct& r : seen) {
        // The first record of a key is compared with a default-built NotifyStruct, so issued
        // numbers must be higher than its default sequence. The record for 2 is kept, and the one
        // for 1 that follows has a lower number and is dropped.
        auto& kept = latest[r.key];
        if (r.sequence > kept.sequence)
            kept = r;
    }
    EXPECT_EQ(latest[L"A"].newValue, _store->Get(L"A"));
}

TEST_F(KeyStorageTest, SequenceNumbersRiseWithEveryChange) {
    std::vector<uint64_t> numbers;
    _store->SubscribeAll([&](const NotifyList& list) {
        for (const NotifyStruct& r : list)
            numbers.push_back(r.sequence);
    });
    _store->Set(L"A", MakeCounter(1), nullptr);
    _store->SetMany({{L"B", MakeCounter(1)}, {L"C", MakeCounter(1)}}, nullptr);
    _store->DeleteAllValues();
    // One record from Set, two from SetMany and three from DeleteAllValues: each record gets a
    // number of its own, even within one list.
    ASSERT_EQ(numbers.size(), 6u);
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_LT(numbers[i - 1], numbers[i]);
}

enum class Kind { Key, Type, All };

struct ReentryCase {
    const char* name;
    Kind kind;
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ReentryCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs each test once per kind of subscription. Key A and type Counter are chosen so that storing
// a Counter under A reaches a handler of any kind, and the tests have to stick to that pair.
class SubscriptionInHandlerTest : public ::testing::TestWithParam<ReentryCase> {
protected:
    Storage::SubscriptionHandle Subscribe(Storage::ChangeHandler handler) {
        switch (GetParam().kind) {
        case Kind::Key:
            return _store->SubscribeKey(L"A", std::move(handler));
        case Kind::Type:
            return _store->SubscribeType(L"Counter", std::move(handler));
        default:
            return _store->SubscribeAll(std::move(handler));
        }
    }

    std::shared_ptr<Storage::KeyStorage> _store = Storage::KeyStorage::Create();
};

TEST_P(SubscriptionInHandlerTest, HandlerUnsubscribedDuringPassIsNotCalled) {
    int second = 0;
    Storage::SubscriptionHandle secondHandle = 0;
    // The handle is captured by reference because it is assigned only after this handler has been
    // registered. The second subscriber is still there when the pass starts, so the store has to
    // look again before each call.
    Subscribe([&](const NotifyList&) { EXPECT_TRUE(_store->Unsubscribe(secondHandle)); });
    secondHandle = Subscribe([&](const NotifyList&) { ++second; });
    _store->Set(L"A", MakeCounter(1), nullptr);
    EXPECT_EQ(second, 0);
}

TEST_P(SubscriptionInHandlerTest, HandlerSubscribedDuringPassHearsTheNextChange) {
    int added = 0;
    bool subscribed = false;
    Subscribe([&](const NotifyList&) {
        // The flag limits this to one addition. The new handler misses the change during which it
        // was added and is called once for the second one.
        if (!subscribed)
            Subscribe([&](const NotifyList&) { ++added; });
        subscribed = true;
    });
    _store->Set(L"A", MakeCounter(1), nullptr);
    EXPECT_EQ(added, 0);
    _store->Set(L"A", MakeCounter(2), nullptr);
    EXPECT_EQ(added, 1);
}

TEST_P(SubscriptionInHandlerTest, HandlerMayUnsubscribeItselfAndReuseItsSlot) {
    int calls = 0, replacement = 0;
    Storage::SubscriptionHandle self = 0;
    self = Subscribe([&](const NotifyList&) {
        ++calls;
        // The handler removes its own subscription while its code is running and still uses its
        // captures afterwards, so the store has to keep the callable alive until it returns.
        _store->Unsubscribe(self);
        // The freed slot is taken at once; the new handler must wait for the next pass.
        Subscribe([&](const NotifyList&) { ++replacement; });
    });
    int later = 0;
    Subscribe([&](const NotifyList&) { ++later; });
    _store->Set(L"A", MakeCounter(1), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(replacement, 0);
    // The subscriber behind the freed slot is still called: removing the current one neither ends
    // the pass nor skips its neighbour.
    EXPECT_EQ(later, 1);
    _store->Set(L"A", MakeCounter(2), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(replacement, 1);
}

TEST_P(SubscriptionInHandlerTest, ClearDuringPassStopsThePass) {
    int second = 0;
    // Removes the subscribers the pass is walking over, and also the value just stored, which is
    // why Count is 0 afterwards.
    Subscribe([&](const NotifyList&) { _store->Clear(); });
    Subscribe([&](const NotifyList&) { ++second; });
    _store->Set(L"A", MakeCounter(1), nullptr);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(_store->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SubscriptionInHandlerTest,
                         ::testing::Values(ReentryCase{"Key", Kind::Key}, ReentryCase{"Type", Kind::Type},
                                           ReentryCase{"All", Kind::All}),
                         [](const ::testing::TestParamInfo<ReentryCase>& info) {
                             // Becomes the last part of the test name, so it must be unique and
                             // may hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// A handle is slot * 4 + kind, with kind 0 for all-change, 1 for type and 3 for key. Each kind
// counts its own slots, so the second key subscription is 1 * 4 + 3 = 7 although three others came
// before it. The null handlers do no harm because nothing is stored here.
TEST_F(KeyStorageTest, HandlesCarrySlotAndKind) {
    EXPECT_EQ(_store->SubscribeAll(nullptr), 0u);
    EXPECT_EQ(_store->SubscribeAll(nullptr), 4u);
    EXPECT_EQ(_store->SubscribeType(L"T", nullptr), 1u);
    EXPECT_EQ(_store->SubscribeKey(L"K", nullptr), 3u);
    EXPECT_EQ(_store->SubscribeKey(L"K", nullptr), 7u);
}

TEST_F(KeyStorageTest, AllChangeSlotsAreReused) {
    EXPECT_EQ(_store->SubscribeAll([](const NotifyList&) {}), 0u);
    EXPECT_EQ(_store->SubscribeAll([](const NotifyList&) {}), 4u);
    EXPECT_TRUE(_store->Unsubscribe(0));
    EXPECT_FALSE(_store->Unsubscribe(0));
    // Slot 0 was freed while slot 1 is still taken, so the new subscription gets handle 0 again.
    // An old handle kept after Unsubscribe can therefore come to name someone else's subscription.
    EXPECT_EQ(_store->SubscribeAll([](const NotifyList&) {}), 0u);
    EXPECT_TRUE(_store->Unsubscribe(4));
    EXPECT_TRUE(_store->Unsubscribe(0));
    EXPECT_FALSE(_store->Unsubscribe(4));
    EXPECT_EQ(_store->SubscribeAll([](const NotifyList&) {}), 0u);
}

TEST_F(KeyStorageTest, UnsubscribeOfUnknownHandles) {
    EXPECT_FALSE(_store->Unsubscribe(0));
    EXPECT_FALSE(_store->Unsubscribe(1));
    EXPECT_FALSE(_store->Unsubscribe(3));
    const auto handle = _store->SubscribeKey(L"K", [](const NotifyList&) {});
    EXPECT_TRUE(_store->Unsubscribe(handle));
    EXPECT_FALSE(_store->Unsubscribe(handle));
    // Kind 2 names a key subscription too.
    const auto again = _store->SubscribeKey(L"K", [](const NotifyList&) {});
    EXPECT_EQ(again, handle);
    // The handle is 3, so this passes 2: slot 0 with kind 2.
    EXPECT_TRUE(_store->Unsubscribe(again - 1));
}

TEST_F(KeyStorageTest, UnsubscribeMovesLastSubscriberOfKeyIntoTheGap) {
    std::vector<int> order;
    const auto first = _store->SubscribeKey(L"A", [&](const NotifyList&) { order.push_back(0); });
    _store->SubscribeKey(L"A", [&](const NotifyList&) { order.push_back(1); });
    _store->SubscribeKey(L"A", [&](const NotifyList&) { order.push_back(2); });
    EXPECT_TRUE(_store->Unsubscribe(first));
    _store->Set(L"A", MakeCounter(1), nullptr);
    // Removing index 0 moves the last subscriber into its place, turning 0, 1, 2 into 2, 1.
    // Handlers of one key therefore cannot count on running in the order they subscribed.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(KeyStorageTest, ClearForgetsValuesAndSubscribers) {
    Calls all, key;
    _store->SubscribeAll(all.Handler());
    _store->SubscribeKey(L"A", key.Handler());
    _store->Set(L"A", MakeCounter(1), nullptr);
    _store->Clear();
    EXPECT_EQ(_store->Count(), 0u);
    _store->Set(L"A", MakeCounter(2), nullptr);
    // Both counts stay at the one call made before Clear; the later Set finds no subscribers.
    EXPECT_EQ(all.lists.size(), 1u);
    EXPECT_EQ(key.lists.size(), 1u);
}

TEST_F(KeyStorageTest, ForEachWalksInUtf16OrderUntilFalse) {
    // In UTF-16 the emoji starts with the surrogate 0xD83D and sorts before 0xFFFD, although its
    // code point is higher. Where wchar_t has 32 bits, a plain wstring comparison would give the
    // opposite order.
    _store->Set(L"\uFFFD", MakeCounter(3), nullptr);
    _store->Set(L"\U0001F600", MakeCounter(2), nullptr);
    _store->Set(L"A", MakeCounter(1), nullptr);
    std::vector<std::wstring> keys;
    _store->ForEach([&](const std::wstring& key, Storage::ValuePtr) {
        keys.push_back(key);
        return true;
    });
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"A", L"\U0001F600", L"\uFFFD"}));
    keys.clear();
    _store->ForEach([&](const std::wstring& key, Storage::ValuePtr) {
        keys.push_back(key);
        // Tested after the push: true at one key, false at two, so the third is never visited.
        return keys.size() < 2;
    });
    EXPECT_EQ(keys.size(), 2u);
}

TEST_F(KeyStorageTest, ForEachSurvivesDeletionOfTheCurrentKey) {
    _store->Set(L"A", MakeCounter(1), nullptr);
    _store->Set(L"B", MakeCounter(2), nullptr);
    std::vector<std::wstring> keys;
    _store->ForEach([&](const std::wstring& key, Storage::ValuePtr) {
        keys.push_back(key);
        // Erases the entry the walk stands on. ForEach must not depend on it to find the next one,
        // or B would be missed.
        _store->Set(key, nullptr, nullptr);
        return true;
    });
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_TRUE(_store->IsEmpty());
}

TEST_F(KeyStorageTest, ByTypeReadsAppendToWhatTheListHeld) {
    _store->Set(L"B", MakeCounter(2), nullptr);
    _store->Set(L"A", MakeCounter(1), nullptr);
    _store->Set(L"L", MakeLabel(L"l"), nullptr);
    // Starts with one element to show that reads append and do not clear. The counters follow in
    // key order, 1 from A and then 2 from B, although B was stored first.
    Storage::ValueList values{MakeLabel(L"before")};
    EXPECT_TRUE(_store->GetByType(values, L"Counter"));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(test::CountOf(values[1]), 1);
    EXPECT_EQ(test::CountOf(values[2]), 2);

    Storage::KeyValueList entries{{L"before", nullptr}};
    EXPECT_TRUE(_store->GetEntriesByType(entries, L"Label"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].first, L"L");

    Storage::ValueList none;
    // The result says whether anything matched, so an unknown type gives false and is not an
    // error.
    EXPECT_FALSE(_store->GetByType(none, L"Missing"));
    Storage::KeyValueList noEntries;
    EXPECT_FALSE(_store->GetEntriesByType(noEntries, L"Missing"));
}

} // namespace
