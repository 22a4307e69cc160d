/*
 * Exercises the abonents list model by feeding it conversation cells and checking what it serves
 * and reports: row roles, signals, and the local-data snapshots it hands to its write callback. A
 * shared fixture records those signals and snapshots, so a test runs one step on the model and
 * then compares rows and recordings. The usual start is a reset whose own recordings are cleared,
 * so later counts belong to the step under test. Local data given to the model takes effect at the
 * following reset or update, so it has to be set first. The pure conversions are checked from
 * tables without a model, and the closing test replaces the callback with a real bridge and brain
 * to see the data arrive in storage.
 */
#include "model/abonents_list_model.h"

#include "brain/desktop_brain.h"
#include "bridge/qml_bridge.h"
#include "storage/typed_values.h"
#include "support/hub_config.h"
#include "support/temp_dir.h"

#include <QAbstractItemModelTester>
#include <QJSValue>
#include <QQmlEngine>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace BrevantCommon {
// Must sit in the namespace of the type, because GoogleTest finds PrintTo by argument-dependent
// lookup. Without it a failed map comparison would print raw bytes instead of type and id.
void PrintTo(const IntercomAbonentRef& ref, std::ostream* out) {
    *out << "{" << ref.Type << ", " << QString::fromStdWString(ref.Id).toStdString() << "}";
}
} // namespace BrevantCommon

namespace BrvDesktop {
void PrintTo(const AbonentLocalInfo& info, std::ostream* out) {
    *out << "{order " << info.OrderIdx << (info.IsFavorite ? ", favourite}" : "}");
}
} // namespace BrvDesktop

namespace {

using BrevantCommon::ConversationInfo;
using BrevantCommon::IntercomAbonentRef;
using BrvDesktop::AbonentLocalInfo;
using BrvDesktop::AbonentsListModel;
using BrvDesktop::AbonentsLocalData;
namespace Ui = BrvDesktop::Ui;

// The cell helpers and the case tables take plain int32_t values, so the enumerators are converted
// once here. This also lets the tables mix in numbers that have no enumerator, such as 4 or -1.
constexpr int32_t kOff = static_cast<int32_t>(BrevantCommon::VoiceState::Off);
constexpr int32_t kListen = static_cast<int32_t>(BrevantCommon::VoiceState::Listen);
constexpr int32_t kSpeak = static_cast<int32_t>(BrevantCommon::VoiceState::Speak);
constexpr int32_t kDialog = static_cast<int32_t>(BrevantCommon::VoiceState::Dialog);
constexpr int32_t kConnected = static_cast<int32_t>(BrevantCommon::PartnerStatus::NetConnected);
constexpr int32_t kRegular = static_cast<int32_t>(BrevantCommon::CellType::Regular);
constexpr int32_t kEnforced = static_cast<int32_t>(BrevantCommon::CellType::Enforced);
constexpr int32_t kWithControl = static_cast<int32_t>(BrevantCommon::Caps::WithControl);
constexpr int32_t kWithoutControl = static_cast<int32_t>(BrevantCommon::Caps::WithoutControl);

// Type and id together identify an abonent: the same id with another type is a different one.
// Tests pass the type when that difference matters and otherwise get a plain Abonent.
IntercomAbonentRef Ref(const std::wstring& id, int32_t type = BrevantCommon::Abonent) {
    return {type, id};
}

// Derives the name from the id, so Ref(L"a") gives "name a", which later tests compare literally.
// Cell type, caps and partner status keep the defaults of ConversationInfo; a test that depends on
// one of them has to set it on the returned cell.
ConversationInfo Cell(const IntercomAbonentRef& ref, int32_t self = kOff, int32_t partner = kOff) {
    ConversationInfo cell;
    cell.PartnerInfo.Ref = ref;
    cell.PartnerInfo.Name = L"name " + ref.Id;
    cell.SelfState = self;
    cell.PartnerState = partner;
    return cell;
}

std::shared_ptr<const AbonentsListModel::ConversationList> List(std::vector<ConversationInfo> cells) {
    return std::make_shared<const AbonentsListModel::ConversationList>(std::move(cells));
}

std::shared_ptr<const AbonentsListModel::AbonentRefList> Refs(std::vector<IntercomAbonentRef> refs) {
    return std::make_shared<const AbonentsListModel::AbonentRefList>(std::move(refs));
}

std::shared_ptr<const AbonentsLocalData>
LocalData(const std::map<IntercomAbonentRef, AbonentLocalInfo>& entries) {
    // Filled through a non-const pointer and returned as a pointer to const, so the data can't be
    // altered through the pointer the model receives.
    auto data = std::make_shared<AbonentsLocalData>();
    data->Data = entries;
    return data;
}

// One recorded dataChanged signal. The role list may be empty, and the tests treat that as a
// separate outcome from no signal at all.
struct Changed {
    int row;
    QVector<int> roles;
};

// A model under Qt's model tester, with every local-data write and every signal recorded.
class ListModelTest : public testing::Test {
protected:
    ListModelTest() {
        // These connections are made in the constructor body, when all the recording members
        // already exist, and before a test can cause the first change.
        QObject::connect(
            &model, &AbonentsListModel::dataChanged,
            [this](const QModelIndex& first, const QModelIndex& last, const QVector<int>& roles) {
                // The model is expected to signal row by row, never as a range. That is why
                // storing one row number per signal loses nothing.
                EXPECT_EQ(first, last);
                changes.push_back({first.row(), roles});
            });
        QObject::connect(&model, &AbonentsListModel::dataAdded,
                         [this](const QModelIndex& index) { added.push_back(index.row()); });
        QObject::connect(&model, &AbonentsListModel::dataRemoved, [this](const QModelIndex& index) {
            // Reads the id while the signal is being delivered. This works only if the row is
            // still in place at that moment; had it been erased first, the index would yield the
            // following row's id or nothing.
            removedIds.push_back(model.data(index, AbonentsListModel::AbonentIdRole).toString());
        });
        QObject::connect(&model, &AbonentsListModel::talkingAbonentsReordered, [this] { ++reordered; });
    }

    QVariant Value(int row, int role) const { return model.data(model.index(row), role); }
    int OrderIdx(int row) const { return Value(row, AbonentsListModel::AbonentOrderIdxRole).toInt(); }
    bool Favorite(int row) const { return Value(row, AbonentsListModel::AbonentInFavoritesRole).toBool(); }
    QString Id(int row) const { return Value(row, AbonentsListModel::AbonentIdRole).toString(); }
    // The result is in row order, not sorted by number: {2, 1, 1} means that row 0 has number 2
    // and that rows 1 and 2 share number 1.
    std::vector<int> OrderIdxs() const {
        std::vector<int> result;
        for (int row = 0; row < model.rowCount(); ++row)
            result.push_back(OrderIdx(row));
        return result;
    }
    // The caller must have caused a write beforehand. The check is an EXPECT because GoogleTest's
    // ASSERT macros return without a value and so can't be used in a function that returns one.
    const AbonentsLocalData& LastWrite() const {
        EXPECT_FALSE(writes.empty());
        return *writes.back();
    }
    // Resets to the list and forgets what that reported.
    void Start(std::vector<ConversationInfo> cells) {
        model.resetAbonents(List(std::move(cells)));
        // A reset stores one snapshot and reports each row as added, so both must go before a test
        // counts its own effects. The removed ids and the reorder counter are not cleared here.
        writes.clear();
        changes.clear();
        added.clear();
    }

    // Declared before the model because the model's callback appends to it. Members are destroyed
    // in reverse order, so this vector outlives the model.
    std::vector<std::shared_ptr<const BrvDesktop::AbonentsLocalDataValue>> writes;
    AbonentsListModel model{
        [this](std::shared_ptr<const BrvDesktop::AbonentsLocalDataValue> data) { writes.push_back(data); }};
    // Attaches to the model on construction and checks its consistency as rows and data change. In
    // Fatal mode a violation ends the whole test program instead of failing one test. It needs the
    // model to exist already, so it is declared after it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<Changed> changes;
    std::vector<int> added;
    std::vector<QString> removedIds;
    int reordered = 0;
};

// A valid parent index must give zero rows. Qt asks this of a flat list, and the model tester
// would otherwise descend into children that don't exist.
TEST_F(ListModelTest, StartsEmptyAndHasNoRowsBelowARow) {
    EXPECT_EQ(model.rowCount(), 0);
    Start({Cell(Ref(L"a"))});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
}

TEST_F(ListModelTest, RolesHaveTheirNumbersAndNames) {
    // Scripts reach the data by these names and C++ code by these numbers, so both are pinned as a
    // contract. Checking the first and the last enumerator as well ties the range 256 to 264 to
    // the enumeration itself.
    const QHash<int, QByteArray> expected{{256, "type"},     {257, "cellType"},   {258, "name"},
                                          {259, "id"},       {260, "isFavorite"}, {261, "voiceState"},
                                          {262, "orderIdx"}, {263, "netStatus"},  {264, "caps"}};
    EXPECT_EQ(model.roleNames(), expected);
    EXPECT_EQ(AbonentsListModel::AbonentTypeRole, 256);
    EXPECT_EQ(AbonentsListModel::AbonentCapsRole, 264);
}

TEST_F(ListModelTest, ResetGivesNewAbonentsOrderInListOrderAndStoresExactlyThem) {
    // Calls the model directly instead of Start(), since the signals and the write of the reset
    // are what is being checked here. The numbers follow the list and not the key order of the
    // map: "c" gets 1 although "a" sorts before it. Three new rows still lead to a single write.
    model.resetAbonents(List({Cell(Ref(L"c")), Cell(Ref(L"a")), Cell(Ref(L"b", BrevantCommon::Group))}));

    EXPECT_EQ(OrderIdxs(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(added, (std::vector<int>{0, 1, 2}));
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(Favorite(row));
    ASSERT_EQ(writes.size(), 1u);
    const std::map<IntercomAbonentRef, AbonentLocalInfo> expected{
        {Ref(L"c"), {1, false}}, {Ref(L"a"), {2, false}}, {Ref(L"b", BrevantCommon::Group), {3, false}}};
    EXPECT_EQ(LastWrite().Data, expected);
}

TEST_F(ListModelTest, ResetCompactsStoredOrderIdxsKeepingSharedOnesShared) {
    // The distinct stored numbers 5 and 9 are renumbered to 1 and 2. "a" and "b" shared 5, so both
    // get 1, and "c" gets 2. Read in row order c, a, b, this is {2, 1, 1}.
    model.setLocalData(LocalData({{Ref(L"a"), {5, true}}, {Ref(L"b"), {5, false}}, {Ref(L"c"), {9, false}}}));
    model.resetAbonents(List({Cell(Ref(L"c")), Cell(Ref(L"a")), Cell(Ref(L"b"))}));

    EXPECT_EQ(OrderIdxs(), (std::vector<int>{2, 1, 1}));
    EXPECT_TRUE(Favorite(1));
    EXPECT_FALSE(Favorite(2));
}

TEST_F(ListModelTest, ResetPutsNewAbonentsAfterStoredOnesInListOrder) {
    // The stored 40 shrinks to 1 because it is the lowest number in use. The unknown abonents then
    // continue with 2 and 3 in list order, which gives {2, 1, 3} by row.
    model.setLocalData(LocalData({{Ref(L"old"), {40, false}}}));
    model.resetAbonents(List({Cell(Ref(L"new1")), Cell(Ref(L"old")), Cell(Ref(L"new2"))}));

    EXPECT_EQ(OrderIdxs(), (std::vector<int>{2, 1, 3}));
}

TEST_F(ListModelTest, ResetDropsTheLocalDataOfAbonentsNotInTheList) {
    // A reset treats its list as complete, so the entry for "gone" vanishes from what is written,
    // favourite mark included. An update differs here: it keeps entries of abonents that have no
    // row.
    model.setLocalData(LocalData({{Ref(L"a"), {1, true}}, {Ref(L"gone"), {2, true}}}));
    model.resetAbonents(List({Cell(Ref(L"a"))}));

    const std::map<IntercomAbonentRef, AbonentLocalInfo> expected{{Ref(L"a"), {1, true}}};
    EXPECT_EQ(LastWrite().Data, expected);
}

TEST_F(ListModelTest, EmptyResetClearsRowsAndStoresAnEmptyMap) {
    Start({Cell(Ref(L"a")), Cell(Ref(L"b"))});
    // The write must happen even when no row is left. Otherwise the last stored snapshot would go
    // on listing abonents that the reset has dropped.
    model.resetAbonents(List({}));

    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(LastWrite().Data.empty());
}

TEST_F(ListModelTest, UpdateReportsOnlyTheRolesThatChanged) {
    Start({Cell(Ref(L"a")), Cell(Ref(L"b"))});
    // The cells come in the opposite order to the rows, which shows that they are matched by
    // reference and not by position. Signals follow the order of the update, so row 1 is reported
    // first. The unchanged "a" is still reported, with an empty role list.
    model.updateAbonents(List({Cell(Ref(L"b"), kSpeak), Cell(Ref(L"a"))}));

    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].row, 1);
    EXPECT_EQ(changes[0].roles, QVector<int>{AbonentsListModel::AbonentVoiceStateRole});
    EXPECT_EQ(changes[1].row, 0);
    EXPECT_TRUE(changes[1].roles.isEmpty());
    EXPECT_EQ(Value(1, AbonentsListModel::AbonentVoiceStateRole).toInt(), 1);
    EXPECT_TRUE(writes.empty());
}

TEST_F(ListModelTest, UpdateChangesEveryCellFieldButNeverTheOperatorsData) {
    Start({Cell(Ref(L"a"))});
    // Favourite mark and order number belong to the operator and are not part of a cell. The mark
    // is set first so that the update has something it could wrongly overwrite.
    model.setData(model.index(0), true, AbonentsListModel::AbonentInFavoritesRole);
    changes.clear();
    ConversationInfo changedCell = Cell(Ref(L"a"), kListen, kSpeak);
    changedCell.PartnerInfo.Name = L"renamed";
    changedCell.PartnerInfo.CellType = kEnforced;
    changedCell.PartnerInfo.Caps = kWithControl;
    changedCell.PartnerStatus = kConnected;
    model.updateAbonents(List({changedCell}));

    ASSERT_EQ(changes.size(), 1u);
    // The vectors are compared element by element, so the order of the roles counts too. Type and
    // id don't appear, because they are what matched the cell to its row.
    const QVector<int> roles{AbonentsListModel::AbonentNameRole, AbonentsListModel::AbonentCellTypeRole,
                             AbonentsListModel::AbonentVoiceStateRole,
                             AbonentsListModel::AbonentNetStatusRole, AbonentsListModel::AbonentCapsRole};
    EXPECT_EQ(changes[0].roles, roles);
    EXPECT_EQ(Value(0, AbonentsListModel::AbonentNameRole).toString(), QStringLiteral("renamed"));
    EXPECT_TRUE(Favorite(0));
    EXPECT_EQ(OrderIdx(0), 1);
}

TEST_F(ListModelTest, UpdateAppendsAnUnknownAbonentAboveEveryStoredOrderIdx) {
    Start({Cell(Ref(L"a")), Cell(Ref(L"b"))});
    // "elsewhere" has stored data but no row, yet its number 9 counts when a new one is chosen:
    // the highest stored number plus one gives 10. Counting just the visible rows would give 3 and
    // place the newcomer before "elsewhere" should that return.
    model.setLocalData(
        LocalData({{Ref(L"a"), {1, false}}, {Ref(L"b"), {2, false}}, {Ref(L"elsewhere"), {9, true}}}));
    model.updateAbonents(List({Cell(Ref(L"new"))}));

    // Rows missing from an update stay, so "a" and "b" remain and "new" becomes row 2. Taking
    // abonents away is the job of removeAbonents() or a reset.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Id(2), QStringLiteral("new"));
    EXPECT_EQ(OrderIdx(2), 10);
    EXPECT_EQ(added, std::vector<int>{2});
    ASSERT_EQ(writes.size(), 1u);
    const std::map<IntercomAbonentRef, AbonentLocalInfo> expected{{Ref(L"a"), {1, false}},
                                                                  {Ref(L"b"), {2, false}},
                                                                  {Ref(L"elsewhere"), {9, true}},
                                                                  {Ref(L"new"), {10, false}}};
    EXPECT_EQ(LastWrite().Data, expected);
}

TEST_F(ListModelTest, UpdateAppendsAKnownAbonentWithItsStoredData) {
    Start({Cell(Ref(L"a"))});
    // A returning abonent gets its stored number 7 unchanged, although the other row has 1.
    // Updates leave such gaps; a reset or a reordering closes them.
    model.setLocalData(LocalData({{Ref(L"a"), {1, false}}, {Ref(L"back"), {7, true}}}));
    model.updateAbonents(List({Cell(Ref(L"back"))}));

    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(OrderIdx(1), 7);
    EXPECT_TRUE(Favorite(1));
}

TEST_F(ListModelTest, RemovalReportsTheRowBeforeItGoesAndWritesNothing) {
    Start({Cell(Ref(L"a")), Cell(Ref(L"b")), Cell(Ref(L"c"))});
    // One of the three references matches. "nobody" has no row, and "c" is asked for as a Group
    // while its row is a plain Abonent, so both are passed over without a signal. Since nothing is
    // written, the snapshot last handed out still holds the entry of "b".
    model.removeAbonents(Refs({Ref(L"b"), Ref(L"nobody"), Ref(L"c", BrevantCommon::Group)}));

    EXPECT_EQ(removedIds, std::vector<QString>{QStringLiteral("b")});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(Id(0), QStringLiteral("a"));
    EXPECT_EQ(Id(1), QStringLiteral("c"));
    EXPECT_TRUE(writes.empty());
}

// The mark is already false, yet the call succeeds, signals and writes. A caller that wants to
// avoid needless writes has to compare the values itself.
TEST_F(ListModelTest, SetDataOfTheOperatorsDataWritesEvenWithoutAChange) {
    Start({Cell(Ref(L"a"))});
    EXPECT_TRUE(model.setData(model.index(0), false, AbonentsListModel::AbonentInFavoritesRole));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(model.setData(model.index(0), 4, AbonentsListModel::AbonentOrderIdxRole));
    ASSERT_EQ(writes.size(), 2u);
    const std::map<IntercomAbonentRef, AbonentLocalInfo> expected{{Ref(L"a"), {4, false}}};
    EXPECT_EQ(LastWrite().Data, expected);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].roles, QVector<int>{AbonentsListModel::AbonentInFavoritesRole});
}

TEST_F(ListModelTest, SetDataOfOtherRolesSignalsButWritesNothing) {
    Start({Cell(Ref(L"a"))});
    // The name is the one the row already has, so the signal here doesn't depend on a change.
    // Names and voice states come from the cells, so they aren't part of the stored local data and
    // cause no write.
    EXPECT_TRUE(model.setData(model.index(0), QStringLiteral("name a"), AbonentsListModel::AbonentNameRole));
    // The number is stored as given. It is already the combined value and doesn't pass through the
    // mapping of the two sides' states that cells go through.
    EXPECT_TRUE(model.setData(model.index(0), 5, AbonentsListModel::AbonentVoiceStateRole));

    EXPECT_TRUE(writes.empty());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].roles, QVector<int>{AbonentsListModel::AbonentNameRole});
    EXPECT_EQ(Value(0, AbonentsListModel::AbonentVoiceStateRole).toInt(), 5);
}

TEST_F(ListModelTest, SetDataRefusesRowsAndRolesOutsideTheModel) {
    Start({Cell(Ref(L"a"))});
    // The four refusals cover a row past the end, an invalid index, a role below the model's range
    // and the first number above it. A refused call leaves no trace: neither a signal nor a write.
    EXPECT_FALSE(model.setData(model.index(1), true, AbonentsListModel::AbonentInFavoritesRole));
    EXPECT_FALSE(model.setData(QModelIndex(), true, AbonentsListModel::AbonentInFavoritesRole));
    EXPECT_FALSE(model.setData(model.index(0), true, Qt::DisplayRole));
    EXPECT_FALSE(model.setData(model.index(0), true, AbonentsListModel::AbonentCapsRole + 1));
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(writes.empty());
}

struct EnumSetCase {
    // Also serves as the suffix of the test name, so it must be unique in its table and free of
    // spaces or punctuation.
    const char* what;
    QVariant value;
    int expected;
};

void PrintTo(const EnumSetCase& c, std::ostream* out) {
    *out << c.what;
}

// Joins the model fixture with a table parameter, so each case runs on a fresh model with empty
// recordings.
class EnumSetDataTest : public ListModelTest, public testing::WithParamInterface<EnumSetCase> {};

TEST_P(EnumSetDataTest, EnumerationRolesTakeTheirTypeOrAConversionOrZero) {
    Start({Cell(Ref(L"a"))});
    ASSERT_TRUE(model.setData(model.index(0), GetParam().value, AbonentsListModel::AbonentCellTypeRole));
    const QVariant stored = Value(0, AbonentsListModel::AbonentCellTypeRole);
    // Checks the type inside the variant as well as the number. A bare int would compare equal
    // after conversion, but its reader would no longer get the enumeration.
    EXPECT_EQ(stored.userType(), qMetaTypeId<Ui::AbonentCellType>());
    EXPECT_EQ(static_cast<int>(stored.value<Ui::AbonentCellType>()), GetParam().expected);
}

// Numbers convert, so 2.0 becomes 2. Text that isn't a number and an invalid variant both end as 0
// instead of being refused, which is why the test asserts success before it reads the value.
INSTANTIATE_TEST_SUITE_P(
    Values, EnumSetDataTest,
    testing::Values(EnumSetCase{"enumeration", QVariant::fromValue(Ui::AbonentCellType::PreAssigned), 2},
                    EnumSetCase{"int", QVariant(1), 1}, EnumSetCase{"double", QVariant(2.0), 2},
                    EnumSetCase{"text", QVariant(QStringLiteral("not a cell type")), 0},
                    EnumSetCase{"invalid", QVariant(), 0}),
    [](const testing::TestParamInfo<EnumSetCase>& info) { return std::string(info.param.what); });

TEST_F(ListModelTest, DataGivesEnumerationsTypedAndNothingOutsideTheModel) {
    ConversationInfo cell = Cell(Ref(L"g", BrevantCommon::GatewayChannel), kDialog, kListen);
    cell.PartnerStatus = kConnected;
    cell.PartnerInfo.Caps = kWithControl;
    Start({cell});

    const QVariant type = Value(0, AbonentsListModel::AbonentTypeRole);
    EXPECT_EQ(type.userType(), qMetaTypeId<Ui::AbonentType>());
    EXPECT_EQ(type.value<Ui::AbonentType>(), Ui::AbonentType::GatewayChannel);
    EXPECT_EQ(Value(0, AbonentsListModel::AbonentNetStatusRole).value<Ui::AbonentNetworkStatus>(),
              Ui::AbonentNetworkStatus::NetConnected);
    EXPECT_EQ(Value(0, AbonentsListModel::AbonentCapsRole).value<Ui::AbonentCaps>(),
              Ui::AbonentCaps::WithControl);
    // Dialog on our side contributes 1 + 4 and Listen on the partner's side 8, together 13.
    EXPECT_EQ(Value(0, AbonentsListModel::AbonentVoiceStateRole).toInt(), 13);
    EXPECT_FALSE(Value(0, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(1), AbonentsListModel::AbonentIdRole).isValid());
}

TEST_F(ListModelTest, GetGivesEveryRoleOfARowAndInvalidValuesOutsideTheModel) {
    Start({Cell(Ref(L"a"))});
    const QVariantMap row = model.get(0);
    EXPECT_EQ(row.size(), 9);
    EXPECT_EQ(row.value(QStringLiteral("id")).toString(), QStringLiteral("a"));
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), QStringLiteral("name a"));
    EXPECT_EQ(row.value(QStringLiteral("orderIdx")).toInt(), 1);

    // A row outside the model still yields all nine keys, each with an invalid value. A caller
    // therefore has to test a value for validity, not the map for emptiness.
    const QVariantMap outside = model.get(1);
    EXPECT_EQ(outside.size(), 9);
    for (const QVariant& value : outside)
        EXPECT_FALSE(value.isValid());
}

// Builds the same two-key shape as the objects a script passes. The key names are part of the
// contract of moveOrderIdxs(), which looks the values up by them.
QVariantMap Move(QVariant row, int orderIdx) {
    return {{QStringLiteral("modelIndex"), row}, {QStringLiteral("orderIdx"), orderIdx}};
}

TEST_F(ListModelTest, MoveOrderIdxsSetsExistingRowsAndWritesOnce) {
    Start({Cell(Ref(L"a")), Cell(Ref(L"b"))});
    // Rows 5 and -1 don't exist and are skipped without stopping the batch, so the last entry
    // still gives row 0 the number 2. Signals follow the order of the arguments, and the single
    // write comes after the whole batch, so no half-moved order is stored.
    model.moveOrderIdxs({Move(1, 1), Move(5, 3), Move(-1, 3), Move(0, 2)});

    EXPECT_EQ(OrderIdxs(), (std::vector<int>{2, 1}));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].row, 1);
    EXPECT_EQ(changes[0].roles, QVector<int>{AbonentsListModel::AbonentOrderIdxRole});
    ASSERT_EQ(writes.size(), 1u);
    const std::map<IntercomAbonentRef, AbonentLocalInfo> expected{{Ref(L"a"), {2, false}},
                                                                  {Ref(L"b"), {1, false}}};
    EXPECT_EQ(LastWrite().Data, expected);
}

// As the cell calls it: a JavaScript array of plain objects.
TEST_F(ListModelTest, MoveOrderIdxsTakesTheArrayTheWindowPasses) {
    Start({Cell(Ref(L"a")), Cell(Ref(L"b"))});
    QQmlEngine engine;
    engine.globalObject().setProperty(QStringLiteral("model"), engine.newQObject(&model));
    // An object without a parent that is handed to a script engine normally becomes the engine's
    // property. The model is a member of the fixture, so ownership has to stay with C++, or
    // garbage collection could delete it.
    QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
    const QJSValue result = engine.evaluate(
        QStringLiteral("model.moveOrderIdxs([{modelIndex: 0, orderIdx: 2}, {modelIndex: 1, orderIdx: 1}])"));
    // Script errors come back as a value and not as an exception. Without this check a failed call
    // would show up just as an unexplained wrong order below.
    ASSERT_FALSE(result.isError()) << result.toString().toStdString();

    EXPECT_EQ(OrderIdxs(), (std::vector<int>{2, 1}));
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(ListModelTest, ReorderWithoutTalkingRowsRenumbersInOrderAndStillSignalsAndWrites) {
    Start({Cell(Ref(L"a")), Cell(Ref(L"b")), Cell(Ref(L"c"))});
    // Sets the numbers 30, 10 and 20. Ranked from lowest to highest, the second row becomes 1, the
    // third 2 and the first 3, hence {3, 1, 2}. These moves write and signal too, so their
    // recordings are cleared before the reordering.
    model.moveOrderIdxs({Move(0, 30), Move(1, 10), Move(2, 20)});
    writes.clear();
    changes.clear();
    model.reorderTalkingAbonents();

    EXPECT_EQ(OrderIdxs(), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(reordered, 1);
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(ListModelTest, ReorderLeavesRowsThatKeepTheirNumberUnsignalled) {
    Start({Cell(Ref(L"a")), Cell(Ref(L"b"))});
    // The rows already have 1 and 2, so no row changes. The reordering signal fires all the same,
    // so a listener can't conclude from it that a number moved.
    model.reorderTalkingAbonents();

    EXPECT_EQ(OrderIdxs(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(reordered, 1);
}

// One combination of the properties that decide whether a row counts as talking. The last field is
// the expected outcome: true if the row has to move to the front.
struct TalkingCase {
    const char* what;
    int32_t cellType;
    bool favorite;
    int32_t status;
    int32_t caps;
    int32_t self;
    int32_t partner;
    bool first;
};

void PrintTo(const TalkingCase& c, std::ostream* out) {
    *out << c.what;
}

class TalkingFirstTest : public ListModelTest, public testing::WithParamInterface<TalkingCase> {};

// The candidate comes second; it moves to the front only when it counts as talking.
TEST_P(TalkingFirstTest, OneSidedTalkOfAConnectedRegularCellComesFirst) {
    const TalkingCase& c = GetParam();
    ConversationInfo candidate = Cell(Ref(L"candidate"), c.self, c.partner);
    candidate.PartnerInfo.CellType = c.cellType;
    candidate.PartnerInfo.Caps = c.caps;
    candidate.PartnerStatus = c.status;
    Start({Cell(Ref(L"quiet")), candidate});
    // Comes after the reset because the mark isn't part of a cell and needs an existing row. The
    // mark has to be in place before the reordering, which takes it into account.
    model.setData(model.index(1), c.favorite, AbonentsListModel::AbonentInFavoritesRole);
    model.reorderTalkingAbonents();

    // The quiet row starts with 1 and the candidate with 2. If the candidate counts as talking the
    // two swap to {2, 1}; otherwise the numbers stay as they were.
    EXPECT_EQ(OrderIdxs(), c.first ? (std::vector<int>{2, 1}) : (std::vector<int>{1, 2}));
}

constexpr int32_t kDown = static_cast<int32_t>(BrevantCommon::PartnerStatus::NetDisconnected);

// To move ahead, a regular, connected row that is no favourite needs one side speaking while the
// other isn't listening. If the partner is the speaker, the row must also have control, as the two
// PartnerTalksUnheard rows show by differing in caps alone. The rows further down each break a
// condition, for instance by a favourite mark, an enforced cell or a lost connection.
INSTANTIATE_TEST_SUITE_P(
    Flags, TalkingFirstTest,
    testing::Values(
        TalkingCase{"WeTalkUnheard", kRegular, false, kConnected, kWithoutControl, kSpeak, kOff, true},
        TalkingCase{"WeTalkHeard", kRegular, false, kConnected, kWithoutControl, kSpeak, kListen, false},
        TalkingCase{"PartnerTalksUnheard", kRegular, false, kConnected, kWithControl, kOff, kSpeak, true},
        TalkingCase{"PartnerTalksUnheardNoControl", kRegular, false, kConnected, kWithoutControl, kOff,
                    kSpeak, false},
        TalkingCase{"PartnerTalksHeard", kRegular, false, kConnected, kWithControl, kListen, kSpeak, false},
        TalkingCase{"DialogBothWays", kRegular, false, kConnected, kWithControl, kDialog, kDialog, false},
        TalkingCase{"Favorite", kRegular, true, kConnected, kWithControl, kSpeak, kOff, false},
        TalkingCase{"Enforced", kEnforced, false, kConnected, kWithControl, kSpeak, kOff, false},
        TalkingCase{"Disconnected", kRegular, false, kDown, kWithControl, kSpeak, kOff, false},
        TalkingCase{"Silent", kRegular, false, kConnected, kWithControl, kOff, kOff, false}),
    [](const testing::TestParamInfo<TalkingCase>& info) { return std::string(info.param.what); });

// The expected number is a sum of bits: 1 if we speak, 2 if the partner speaks, 4 if we listen and
// 8 if the partner listens.
struct VoiceCase {
    int32_t self;
    int32_t partner;
    int expected;
};

void PrintTo(const VoiceCase& c, std::ostream* out) {
    *out << "self " << c.self << ", partner " << c.partner << " -> " << c.expected;
}

class VoiceStateTest : public testing::TestWithParam<VoiceCase> {};

TEST_P(VoiceStateTest, BothSidesMapToTheirBits) {
    EXPECT_EQ(Ui::toVoiceState(GetParam().self, GetParam().partner), GetParam().expected);
}

// Dialog means speaking and listening together, so it gives 5 for our side and 10 for the
// partner's, and 15 when both are in it. State numbers outside the known ones, here 4, -1 and 7,
// add no bits.
INSTANTIATE_TEST_SUITE_P(Table, VoiceStateTest,
                         testing::Values(VoiceCase{kOff, kOff, 0}, VoiceCase{kListen, kOff, 4},
                                         VoiceCase{kSpeak, kOff, 1}, VoiceCase{kDialog, kOff, 5},
                                         VoiceCase{4, kOff, 0}, VoiceCase{-1, kOff, 0},
                                         VoiceCase{kOff, kListen, 8}, VoiceCase{kOff, kSpeak, 2},
                                         VoiceCase{kOff, kDialog, 10}, VoiceCase{kOff, 7, 0},
                                         VoiceCase{kDialog, kListen, 13}, VoiceCase{kDialog, kDialog, 15},
                                         VoiceCase{kSpeak, kSpeak, 3}));

// One raw number goes through both conversions, because their known ranges differ.
struct ConversionCase {
    int32_t value;
    int type;
    int status;
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.value << " -> type " << c.type << ", status " << c.status;
}

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, TypeAndStatusKeepOnlyTheirKnownValues) {
    EXPECT_EQ(Ui::toAbonentType(GetParam().value), GetParam().type);
    EXPECT_EQ(Ui::toNetworkStatus(GetParam().value), GetParam().status);
}

// 2 is a known type but no known status, so it gives 2 and 0. Numbers unknown to both, including
// negative ones, fall back to 0 instead of being passed on.
INSTANTIATE_TEST_SUITE_P(Table, ConversionTest,
                         testing::Values(ConversionCase{0, 0, 0}, ConversionCase{1, 1, 1},
                                         ConversionCase{2, 2, 0}, ConversionCase{3, 0, 0},
                                         ConversionCase{7, 0, 0}, ConversionCase{-1, 0, 0}));

TEST(MakeAbonentItemTest, TakesEveryFieldFromTheCell) {
    ConversationInfo cell = Cell(Ref(L"x", BrevantCommon::Group), kSpeak, kListen);
    cell.PartnerInfo.CellType = 2;
    cell.PartnerInfo.Caps = kWithControl;
    cell.PartnerStatus = kConnected;
    // Favourite mark and order number are arguments because the cell doesn't carry them. Both
    // differ from what an untouched item would likely hold, so a forgotten assignment would show.
    const auto item = AbonentsListModel::makeAbonentItem(cell, true, 17);

    EXPECT_EQ(item->type, 1);
    EXPECT_EQ(item->cellType, 2);
    EXPECT_EQ(item->name, QStringLiteral("name x"));
    EXPECT_EQ(item->id, QStringLiteral("x"));
    EXPECT_TRUE(item->isFavorite);
    // We speak, which is 1, and the partner listens, which is 8.
    EXPECT_EQ(item->voiceState, 9);
    EXPECT_EQ(item->orderIdx, 17);
    EXPECT_EQ(item->netStatus, 1);
    EXPECT_EQ(item->caps, 0);
}

// A partner of type GroupByOperator shows as an Abonent, but its data is kept under its own reference.
TEST_F(ListModelTest, GroupByOperatorPartnerKeepsItsFavoriteAndOrderAcrossResets) {
    const IntercomAbonentRef byOperator = Ref(L"g", BrevantCommon::GroupByOperator);
    // The entry is filed under the reference with its real type, while the row shows itself as an
    // Abonent. A lookup by the shown type would miss it, and the row would come up without its
    // mark.
    model.setLocalData(LocalData({{Ref(L"a"), {1, false}}, {byOperator, {2, true}}}));
    const auto list = List({Cell(byOperator), Cell(Ref(L"a"))});
    model.resetAbonents(list);
    EXPECT_EQ(Value(0, AbonentsListModel::AbonentTypeRole).value<Ui::AbonentType>(),
              Ui::AbonentType::Abonent);
    EXPECT_TRUE(Favorite(0));

    const std::map<IntercomAbonentRef, AbonentLocalInfo> expected{{Ref(L"a"), {1, false}},
                                                                  {byOperator, {2, true}}};
    EXPECT_EQ(LastWrite().Data, expected);
    // Feeds the written snapshot back in, as if it had been loaded from the store. If the write
    // had used the shown type as key, the second reset would find no entry and lose the mark.
    model.setLocalData(writes.back());
    model.resetAbonents(list);
    EXPECT_TRUE(Favorite(0));
    EXPECT_EQ(OrderIdxs(), (std::vector<int>{2, 1}));
}

TEST_F(ListModelTest, UpdatesAndRemovalsMatchTheRowsOwnReferenceType) {
    const IntercomAbonentRef byOperator = Ref(L"x", BrevantCommon::GroupByOperator);
    // Two rows with the same id that differ in reference type alone. The update must reach the
    // second and leave the first silent, which a match by id would get wrong.
    Start({Cell(Ref(L"x")), Cell(byOperator)});
    model.updateAbonents(List({Cell(byOperator, kSpeak)}));
    EXPECT_EQ(Value(0, AbonentsListModel::AbonentVoiceStateRole).toInt(), 0);
    EXPECT_EQ(Value(1, AbonentsListModel::AbonentVoiceStateRole).toInt(), 1);

    model.removeAbonents(Refs({byOperator}));
    ASSERT_EQ(model.rowCount(), 1);
    // The ids are equal, so the voice state is what tells which row survived: 0 belongs to the one
    // that was never updated.
    EXPECT_EQ(Value(0, AbonentsListModel::AbonentVoiceStateRole).toInt(), 0);
}

// Runs the model tester's checks through every kind of change in turn.
TEST_F(ListModelTest, StaysAConsistentModelThroughResetsUpdatesRemovalsAndMoves) {
    for (int round = 0; round < 3; ++round) {
        model.resetAbonents(List({Cell(Ref(L"a")), Cell(Ref(L"b")), Cell(Ref(L"c", BrevantCommon::Group))}));
        model.updateAbonents(List({Cell(Ref(L"b"), kSpeak), Cell(Ref(L"d"))}));
        // By now "d" has been appended as row 3, so this swaps the outer two: it goes to the front
        // and "a" to number 4.
        model.moveOrderIdxs({Move(3, 1), Move(0, 4)});
        model.reorderTalkingAbonents();
        model.removeAbonents(Refs({Ref(L"a"), Ref(L"d")}));
        model.setData(model.index(0), true, AbonentsListModel::AbonentInFavoritesRole);
        // Hands the latest snapshot to the next round, so that round's reset starts from stored
        // data instead of from an empty map.
        model.setLocalData(writes.back());
    }
    // Removing "a" and "d" leaves "b" and "c". The count is the same after each round because the
    // reset at its start replaces all rows.
    EXPECT_EQ(model.rowCount(), 2);
    model.resetAbonents(List({}));
    EXPECT_EQ(model.rowCount(), 0);
}

// Built on the bridge, the model's local data reaches the store on the hub thread.
TEST(ListModelOnBridgeTest, StoresItsLocalDataThroughTheBridge) {
    test::TempDir dir;
    // The objects are declared in order of dependence: directory, brain, bridge, model. They are
    // destroyed in reverse, so each is gone before what it was built on.
    BrvDesktop::DesktopBrain brain(test::HubConfigIn(dir.WPath()), BrvDesktop::DesktopBrainParts{});
    BrvDesktop::QmlBridge bridge(&brain);
    AbonentsListModel model(&bridge);
    ASSERT_TRUE(brain.Start().IsOk());

    model.resetAbonents(List({Cell(Ref(L"a")), Cell(Ref(L"g", BrevantCommon::GroupByOperator))}));
    model.setData(model.index(1), true, AbonentsListModel::AbonentInFavoritesRole);
    // The empty function acts as a barrier. It runs on the hub thread after the writes queued
    // there and the call waits for it, so the read that follows sees them.
    brain.DoVoidFuncSync([] {});
    const auto stored = Storage::GetValue<BrvDesktop::AbonentsLocalDataValue>(
        *brain._keyStorageProxy, BrvDesktop::AbonentsLocalDataKey());
    brain.Stop();

    ASSERT_NE(stored, nullptr);
    // Two writes were made, and the favourite mark is in the second alone. Finding it in the store
    // shows that the later snapshot replaced the earlier one.
    const std::map<IntercomAbonentRef, AbonentLocalInfo> expected{
        {Ref(L"a"), {1, false}}, {Ref(L"g", BrevantCommon::GroupByOperator), {2, true}}};
    EXPECT_EQ(stored->Data, expected);
}

} // namespace
