/*
 * Turns the server's conversations into list rows, joins them with the stored favourite flag and
 * order index, and writes that operator data back as a whole record. A reset rebuilds the rows and
 * closes the gaps in the numbering; an update changes known rows in place and appends the rest.
 * Order is only a number in each row, so reordering changes order indexes and not row positions.
 * Stored data is read from the record given to setLocalData, while each write builds a new record
 * and passes it to the writer.
 */
#include "model/abonents_list_model.h"

#include "bridge/qml_bridge.h"
#include "cmn/dcheck.h"

#include <algorithm>
#include <set>

namespace BrvDesktop {

namespace Ui {

int toAbonentType(int32_t type) {
    switch (type) {
    case BrevantCommon::Group:
        return static_cast<int>(AbonentType::Group);
    case BrevantCommon::GatewayChannel:
        return static_cast<int>(AbonentType::GatewayChannel);
    default:
        return static_cast<int>(AbonentType::Abonent);
    }
}

namespace {

using BrevantCommon::VoiceState;

// Dialog counts as both directions at once; a state outside the three cases gives Off.
int SelfVoiceBits(int32_t state) {
    switch (static_cast<VoiceState>(state)) {
    case VoiceState::Listen:
        return static_cast<int>(AbonentVoiceState::LocalListen);
    case VoiceState::Speak:
        return static_cast<int>(AbonentVoiceState::LocalTalk);
    case VoiceState::Dialog:
        return static_cast<int>(AbonentVoiceState::LocalListen) |
               static_cast<int>(AbonentVoiceState::LocalTalk);
    default:
        return static_cast<int>(AbonentVoiceState::Off);
    }
}

int PartnerVoiceBits(int32_t state) {
    switch (static_cast<VoiceState>(state)) {
    case VoiceState::Listen:
        return static_cast<int>(AbonentVoiceState::RemoteListen);
    case VoiceState::Speak:
        return static_cast<int>(AbonentVoiceState::RemoteTalk);
    case VoiceState::Dialog:
        return static_cast<int>(AbonentVoiceState::RemoteListen) |
               static_cast<int>(AbonentVoiceState::RemoteTalk);
    default:
        return static_cast<int>(AbonentVoiceState::Off);
    }
}

} // namespace

// One value carries both sides: we Speak while the partner is in Listen gives LocalTalk with
// RemoteListen, which IsOneSidedTalk does not count as one-sided.
int toVoiceState(int32_t selfState, int32_t partnerState) {
    return SelfVoiceBits(selfState) | PartnerVoiceBits(partnerState);
}

int toNetworkStatus(int32_t status) {
    constexpr int32_t kConnected = static_cast<int32_t>(AbonentNetworkStatus::NetConnected);
    return status == kConnected ? kConnected : static_cast<int>(AbonentNetworkStatus::NetDisconnected);
}

} // namespace Ui

namespace {

// New abonents of a full list sort after every stored order index, in list order.
constexpr int kLastStoredOrderIdx = 0x3FFFFFFF;

constexpr int kLocalTalk = static_cast<int>(Ui::AbonentVoiceState::LocalTalk);
constexpr int kRemoteTalk = static_cast<int>(Ui::AbonentVoiceState::RemoteTalk);
constexpr int kLocalListen = static_cast<int>(Ui::AbonentVoiceState::LocalListen);
constexpr int kRemoteListen = static_cast<int>(Ui::AbonentVoiceState::RemoteListen);

// The value as the enumeration when it has its type, else converted to it; 0 when that fails.
template <typename Enum> int EnumFromVariant(const QVariant& value) {
    const int typeId = qMetaTypeId<Enum>();
    if (value.userType() == typeId)
        return static_cast<int>(value.value<Enum>());
    // convert changes the variant it is called on, so it works on a copy of the caller's const
    // value.
    QVariant converted = value;
    return converted.convert(typeId) ? static_cast<int>(converted.value<Enum>()) : 0;
}

// We talk and the partner does not listen, or the partner talks to us and we do not listen.
bool IsOneSidedTalk(const AbonentsListModel::AbonentItem& item) {
    // Masking two bits and comparing with one tests that the first is set and the second clear.
    // LocalTalk alone matches; LocalTalk with RemoteListen does not, and the other bits have no
    // say.
    const bool unheardByPartner = (item.voiceState & (kLocalTalk | kRemoteListen)) == kLocalTalk;
    // An unheard partner counts only for a cell whose caps are WithControl; our own unheard talk
    // counts whatever the caps.
    const bool unheardByUs = item.caps == static_cast<int>(Ui::AbonentCaps::WithControl) &&
                             (item.voiceState & (kRemoteTalk | kLocalListen)) == kRemoteTalk;
    return unheardByPartner || unheardByUs;
}

// Favourites are left out, so a favourite keeps its place by order index even while its talk is
// one-sided.
bool IsTalkingFirst(const AbonentsListModel::AbonentItem& item) {
    return item.cellType == static_cast<int>(Ui::AbonentCellType::Regular) && !item.isFavorite &&
           item.netStatus == static_cast<int>(Ui::AbonentNetworkStatus::NetConnected) && IsOneSidedTalk(item);
}

} // namespace

// The lambda holds the bare bridge pointer and uses it only when a record is written. Nothing is
// written during construction, so the check in the body still comes before the first use.
AbonentsListModel::AbonentsListModel(QmlBridge* bridge, QObject* parent)
    : AbonentsListModel(
          [bridge](std::shared_ptr<const AbonentsLocalDataValue> record) {
              bridge->writeAbonentsLocalDataToStorage(std::move(record));
          },
          parent) {
    DCHECK(bridge);
}

// The role table does more than name roles for QML: setData accepts only the roles in it, and get
// walks it to fill its map. A new role needs an entry here as well as a case in data and setData.
AbonentsListModel::AbonentsListModel(LocalDataWriter writer, QObject* parent)
    : QAbstractListModel(parent),
      _writer(std::move(writer)), _roleNames{{AbonentTypeRole, "type"},
                                             {AbonentCellTypeRole, "cellType"},
                                             {AbonentNameRole, "name"},
                                             {AbonentIdRole, "id"},
                                             {AbonentInFavoritesRole, "isFavorite"},
                                             {AbonentVoiceStateRole, "voiceState"},
                                             {AbonentOrderIdxRole, "orderIdx"},
                                             {AbonentNetStatusRole, "netStatus"},
                                             {AbonentCapsRole, "caps"}} {}

AbonentsListModel::~AbonentsListModel() = default;

int AbonentsListModel::rowCount(const QModelIndex& parent) const {
    // A list has no children below its rows.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

// The enumeration fields go out as their Ui types, which EnumFromVariant takes back unchanged in
// setData. The voice state stays a plain int because it can hold several bits at once.
QVariant AbonentsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !_isRow(index.row()))
        return {};
    const AbonentItem& item = *_rows[index.row()];
    switch (role) {
    case AbonentTypeRole:
        return QVariant::fromValue(static_cast<Ui::AbonentType>(item.type));
    case AbonentCellTypeRole:
        return QVariant::fromValue(static_cast<Ui::AbonentCellType>(item.cellType));
    case AbonentNameRole:
        return item.name;
    case AbonentIdRole:
        return item.id;
    case AbonentInFavoritesRole:
        return item.isFavorite;
    case AbonentVoiceStateRole:
        return item.voiceState;
    case AbonentOrderIdxRole:
        return item.orderIdx;
    case AbonentNetStatusRole:
        return QVariant::fromValue(static_cast<Ui::AbonentNetworkStatus>(item.netStatus));
    case AbonentCapsRole:
        return QVariant::fromValue(static_cast<Ui::AbonentCaps>(item.caps));
    default:
        return {};
    }
}

bool AbonentsListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Roles outside the table, such as Qt::DisplayRole, are refused here, so the switch below
    // needs no default and no change is signalled for them.
    if (!index.isValid() || !_isRow(index.row()) || !_roleNames.contains(role))
        return false;
    AbonentItem& item = *_rows[index.row()];
    switch (role) {
    case AbonentTypeRole:
        // The row's reference now has the shown type.
        item.type = EnumFromVariant<Ui::AbonentType>(value);
        item.refType = item.type;
        break;
    case AbonentCellTypeRole:
        item.cellType = EnumFromVariant<Ui::AbonentCellType>(value);
        break;
    case AbonentNameRole:
        item.name = value.toString();
        break;
    case AbonentIdRole:
        item.id = value.toString();
        break;
    case AbonentInFavoritesRole:
        item.isFavorite = value.toBool();
        break;
    case AbonentVoiceStateRole:
        item.voiceState = value.toInt();
        break;
    case AbonentOrderIdxRole:
        item.orderIdx = value.toInt();
        break;
    case AbonentNetStatusRole:
        item.netStatus = EnumFromVariant<Ui::AbonentNetworkStatus>(value);
        break;
    case AbonentCapsRole:
        item.caps = EnumFromVariant<Ui::AbonentCaps>(value);
        break;
    }
    emit dataChanged(index, index, {role});
    // The favourite flag and the order index are the only values the stored record holds for an
    // abonent, so edits of other roles stay in the row and cause no write.
    if (role == AbonentInFavoritesRole || role == AbonentOrderIdxRole)
        _buildLocalData(true);
    return true;
}

QHash<int, QByteArray> AbonentsListModel::roleNames() const {
    return _roleNames;
}

QVariantMap AbonentsListModel::get(int row_index) const {
    QVariantMap values;
    // A row out of range gives an invalid index, for which data returns an empty variant, so the
    // map still has every key.
    const QModelIndex rowIndex = index(row_index);
    for (auto it = _roleNames.cbegin(); it != _roleNames.cend(); ++it)
        values.insert(QString::fromUtf8(it.value()), data(rowIndex, it.key()));
    return values;
}

void AbonentsListModel::moveOrderIdxs(const QVector<QVariantMap>& moves) {
    for (const QVariantMap& move : moves) {
        // Read as unsigned so that one comparison rejects both ends: -1 becomes 4294967295, which
        // is past the last row.
        const unsigned row = move.value(QStringLiteral("modelIndex")).toUInt();
        if (row < _rows.size())
            _setOrderIdx(static_cast<int>(row), move.value(QStringLiteral("orderIdx")).toInt());
    }
    // Written once after all the moves, so the writer gets the finished order and not one record
    // per moved row.
    _buildLocalData(true);
}

// Sorts a copy of the order indexes and numbers the result from 1. With indexes 1, 2, 3 in rows 0,
// 1, 2 and only row 2 talking one-sidedly, row 2 gets 1, row 0 gets 2 and row 1 gets 3.
void AbonentsListModel::reorderTalkingAbonents() {
    struct Entry {
        int row;
        int orderIdx;
        bool talkingFirst;
    };
    std::vector<Entry> entries;
    entries.reserve(_rows.size());
    for (size_t row = 0; row < _rows.size(); ++row)
        entries.push_back({static_cast<int>(row), _rows[row]->orderIdx, IsTalkingFirst(*_rows[row])});
    // Talking cells come first, and within each group the old order index decides. The sort is
    // stable, so cells with equal indexes are numbered in row order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.talkingFirst != b.talkingFirst)
            return a.talkingFirst;
        return a.orderIdx < b.orderIdx;
    });
    int number = 0;
    for (const Entry& entry : entries) {
        ++number;
        // Rows that already have their number are skipped, which spares the views a dataChanged
        // for each.
        if (entry.orderIdx != number)
            _setOrderIdx(entry.row, number);
    }
    // Sent even when no number changed, after all the rows are renumbered and before the record is
    // written.
    emit talkingAbonentsReordered();
    _buildLocalData(true);
}

// Favourites and order survive a reset only through the record given to setLocalData. Without one,
// every abonent counts as new and is written back that way.
void AbonentsListModel::resetAbonents(std::shared_ptr<const ConversationList> list) {
    DCHECK(list);
    // The views first see an empty list; the new rows then arrive as ordinary insertions, each
    // with its own dataAdded.
    beginResetModel();
    _rows.clear();
    _highestOrderIdx = 0;
    endResetModel();

    int provisionalOrderIdx = kLastStoredOrderIdx;
    for (const BrevantCommon::ConversationInfo& conversation : *list)
        _appendConversation(conversation, provisionalOrderIdx);
    // Brings the provisional indexes down to small numbers before they are stored. Stored indexes
    // 5 and 9 with two new abonents at 0x40000000 and 0x40000001 become 1, 2, 3 and 4.
    _compactOrderIdxs();
    // Starts from an empty record, which is what drops abonents that are no longer in the list.
    _buildLocalData(false);
}

void AbonentsListModel::updateAbonents(std::shared_ptr<const ConversationList> list) {
    DCHECK(list);
    // The pointers refer to elements of the list, which the shared pointer parameter keeps alive
    // until the function ends.
    std::vector<const BrevantCommon::ConversationInfo*> unknown;
    for (const BrevantCommon::ConversationInfo& conversation : *list) {
        const int row = _findRow(conversation.PartnerInfo.Ref, 0);
        if (row < 0) {
            unknown.push_back(&conversation);
            continue;
        }
        const QVector<int> changed = _updateRow(*_rows[row], conversation);
        const QModelIndex rowIndex = index(row);
        emit dataChanged(rowIndex, rowIndex, changed);
    }
    // The highest index is passed by reference, so each abonent without stored data advances it:
    // from 4, two of them get 5 and 6.
    for (const BrevantCommon::ConversationInfo* conversation : unknown)
        _appendConversation(*conversation, _highestOrderIdx);
    // Updates of known rows change nothing that is stored, so only appended rows call for a write.
    if (!unknown.empty())
        _buildLocalData(true);
}

void AbonentsListModel::removeAbonents(std::shared_ptr<const AbonentRefList> refs) {
    DCHECK(refs);
    for (const BrevantCommon::IntercomAbonentRef& ref : *refs) {
        // The scan resumes at the index after a removed row.
        for (int row = _findRow(ref, 0); row >= 0; row = _findRow(ref, row + 1)) {
            // Sent while the row still exists, so a receiver connected directly can still read its
            // values through the index.
            emit dataRemoved(index(row));
            beginRemoveRows(QModelIndex(), row, row);
            _rows.erase(_rows.begin() + row);
            endRemoveRows();
        }
    }
}

void AbonentsListModel::setLocalData(std::shared_ptr<const AbonentsLocalData> localData) {
    _localData = std::move(localData);
    if (!_localData)
        return;
    // The highest index only rises here, so abonents appended later sort after every stored one,
    // including those that have no row now.
    for (const auto& [ref, info] : _localData->Data)
        _highestOrderIdx = std::max(_highestOrderIdx, info.OrderIdx);
}

// Joins one conversation with the operator's data given by the caller. It reads no model state, so
// both new rows and the comparison copy in _updateRow come from here.
std::unique_ptr<AbonentsListModel::AbonentItem>
AbonentsListModel::makeAbonentItem(const BrevantCommon::ConversationInfo& conversation, bool isFavorite,
                                   int orderIdx) {
    const BrevantCommon::PartnerInfo& partner = conversation.PartnerInfo;
    auto item = std::make_unique<AbonentItem>();
    item->type = Ui::toAbonentType(partner.Ref.Type);
    item->cellType = Ui::toAbonentType(partner.CellType);
    item->name = QString::fromStdWString(partner.Name);
    item->id = QString::fromStdWString(partner.Ref.Id);
    item->isFavorite = isFavorite;
    item->voiceState = Ui::toVoiceState(conversation.SelfState, conversation.PartnerState);
    item->orderIdx = orderIdx;
    item->netStatus = Ui::toNetworkStatus(conversation.PartnerStatus);
    item->caps = Ui::toNetworkStatus(partner.Caps);
    // Kept unmapped: it is half of the key in the stored record, and several reference types can
    // show as the same Abonent.
    item->refType = partner.Ref.Type;
    return item;
}

bool AbonentsListModel::_isRow(int row) const {
    return row >= 0 && static_cast<size_t>(row) < _rows.size();
}

int AbonentsListModel::_findRow(const BrevantCommon::IntercomAbonentRef& ref, int from) const {
    const QString id = QString::fromStdWString(ref.Id);
    const int shownType = Ui::toAbonentType(ref.Type);
    for (int row = from; _isRow(row); ++row) {
        const AbonentItem& item = *_rows[row];
        // Comparing the received type as well keeps apart two abonents with the same id whose
        // different types both show as Abonent.
        if (item.id == id && item.type == shownType && item.refType == ref.Type)
            return row;
    }
    return -1;
}

// The result points into the current record and must not be kept past the next setLocalData, which
// may release that record.
const AbonentLocalInfo* AbonentsListModel::_storedInfo(const BrevantCommon::IntercomAbonentRef& ref) const {
    if (!_localData)
        return nullptr;
    const auto found = _localData->Data.find(ref);
    return found == _localData->Data.end() ? nullptr : &found->second;
}

void AbonentsListModel::_appendRow(std::unique_ptr<AbonentItem> item) {
    const int row = static_cast<int>(_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    _rows.push_back(std::move(item));
    endInsertRows();
    // Sent after endInsertRows, when the index is valid and the row can be read.
    emit dataAdded(index(row));
}

void AbonentsListModel::_appendConversation(const BrevantCommon::ConversationInfo& conversation,
                                            int& lastNewOrderIdx) {
    if (const AbonentLocalInfo* stored = _storedInfo(conversation.PartnerInfo.Ref))
        _appendRow(makeAbonentItem(conversation, stored->IsFavorite, stored->OrderIdx));
    else
        _appendRow(makeAbonentItem(conversation, false, ++lastNewOrderIdx));
}

// Replaces each order index by its rank among the distinct values in use, counted from 1. Rows
// that share an index go on sharing one: 3, 7, 7 become 1, 2, 2.
void AbonentsListModel::_compactOrderIdxs() {
    std::set<int> used;
    for (const auto& item : _rows)
        used.insert(item->orderIdx);
    // The set keeps the old values while the rows are overwritten, so ranks do not shift during
    // the loop.
    for (const auto& item : _rows)
        item->orderIdx = static_cast<int>(std::distance(used.begin(), used.find(item->orderIdx))) + 1;
    // The ranks have no gaps, so the number of distinct values is also the highest index given
    // out.
    _highestOrderIdx = static_cast<int32_t>(used.size());
}

QVector<int> AbonentsListModel::_updateRow(AbonentItem& item,
                                           const BrevantCommon::ConversationInfo& conversation) {
    // The row's own favourite flag and order index are passed through, so a server update cannot
    // disturb the operator's choices.
    const std::unique_ptr<AbonentItem> fresh = makeAbonentItem(conversation, item.isFavorite, item.orderIdx);
    QVector<int> changed;
    const auto take = [&changed](auto& field, const auto& value, int role) {
        if (field == value)
            return;
        field = value;
        changed.push_back(role);
    };
    // Type, id and reference type are not taken over: _findRow matched the row on all three, so
    // they are already equal.
    take(item.name, fresh->name, AbonentNameRole);
    take(item.cellType, fresh->cellType, AbonentCellTypeRole);
    take(item.voiceState, fresh->voiceState, AbonentVoiceStateRole);
    take(item.netStatus, fresh->netStatus, AbonentNetStatusRole);
    take(item.caps, fresh->caps, AbonentCapsRole);
    return changed;
}

// Changes the row and tells the views, but writes nothing; callers finish their batch with
// _buildLocalData. The row must exist.
void AbonentsListModel::_setOrderIdx(int row, int orderIdx) {
    _rows[row]->orderIdx = orderIdx;
    const QModelIndex rowIndex = index(row);
    emit dataChanged(rowIndex, rowIndex, {AbonentOrderIdxRole});
}

void AbonentsListModel::_buildLocalData(bool fromStored) {
    // With fromStored the record starts as a copy, so abonents without a row keep their stored
    // entry. The shared record itself is never modified, and _localData stays as it was until
    // setLocalData brings a new one.
    auto built = fromStored && _localData ? std::make_shared<AbonentsLocalDataValue>(*_localData)
                                          : std::make_shared<AbonentsLocalDataValue>();
    // Rows override the copied entries. If two rows have the same reference, the later one decides
    // the entry.
    for (const auto& item : _rows)
        built->Data[{item->refType, item->id.toStdWString()}] = {item->orderIdx, item->isFavorite};
    if (_writer)
        _writer(std::move(built));
}

} // namespace BrvDesktop
