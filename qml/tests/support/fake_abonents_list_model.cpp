/*
 * Keeps each row as a hash from role to value and lets tests write rows as maps keyed by role
 * name. _roleNames translates between the two, and _Typed gives values the type their role
 * carries. Changes go out through the standard model signals, with dataAdded and dataRemoved
 * beside them, while calls to moveOrderIdxs and reorderTalkingAbonents are recorded until
 * clearRecords.
 */
#include "fake_abonents_list_model.h"

#include "fake_ui_enums.h"

namespace QmlFakes {

FakeAbonentsListModel::FakeAbonentsListModel(QObject* parent) : QAbstractListModel(parent) {
    // get, updateRow and _MakeRow walk this table, and setData rejects roles outside it. A new
    // role needs an entry here, a default in _MakeRow and, unless it is an integer, a case in
    // _Typed.
    _roleNames = {
        {AbonentTypeRole, "type"},
        {AbonentCellTypeRole, "cellType"},
        {AbonentNameRole, "name"},
        {AbonentIdRole, "id"},
        {AbonentInFavoritesRole, "isFavorite"},
        {AbonentVoiceStateRole, "voiceState"},
        {AbonentOrderIdxRole, "orderIdx"},
        {AbonentNetStatusRole, "netStatus"},
        {AbonentCapsRole, "caps"},
    };
}

int FakeAbonentsListModel::rowCount(const QModelIndex&) const {
    return _rows.size();
}

QVariant FakeAbonentsListModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= _rows.size()) {
        return {};
    }
    return _rows[index.row()].value(role);
}

bool FakeAbonentsListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.row() < 0 || index.row() >= _rows.size() || !_roleNames.contains(role)) {
        return false;
    }
    _rows[index.row()][role] = _Typed(role, value);
    emit dataChanged(index, index, {role});
    return true;
}

QHash<int, QByteArray> FakeAbonentsListModel::roleNames() const {
    return _roleNames;
}

// For a row out of range the map still has every role name, each with an invalid value.
QVariantMap FakeAbonentsListModel::get(int row_index) const {
    QVariantMap values;
    for (auto role = _roleNames.cbegin(); role != _roleNames.cend(); ++role) {
        values.insert(QString::fromLatin1(role.value()), data(index(row_index), role.key()));
    }
    return values;
}

void FakeAbonentsListModel::moveOrderIdxs(const QVariantList& moves) {
    // The QVariant wrapper keeps the call's list as one entry; appending the list itself would
    // splice its moves into the record.
    _orderMoves.append(QVariant(moves));
    for (const QVariant& move : moves) {
        const QVariantMap entry = move.toMap();
        const int row = entry.value("modelIndex").toInt();
        if (row >= 0 && row < _rows.size()) {
            _rows[row][AbonentOrderIdxRole] = entry.value("orderIdx").toInt();
            emit dataChanged(index(row), index(row), {AbonentOrderIdxRole});
        }
    }
    emit orderMovesChanged();
}

void FakeAbonentsListModel::reorderTalkingAbonents() {
    ++_reorderCount;
    emit reorderCountChanged();
    emit talkingAbonentsReordered();
}

void FakeAbonentsListModel::resetRows(const QVariantList& rows) {
    beginResetModel();
    _rows.clear();
    endResetModel();
    for (const QVariant& row : rows) {
        _Append(row.toMap());
    }
}

void FakeAbonentsListModel::appendRow(const QVariantMap& row) {
    _Append(row);
}

void FakeAbonentsListModel::removeRowAt(int row_index) {
    if (row_index < 0 || row_index >= _rows.size()) {
        return;
    }
    // Sent while the row still exists, so that a handler can read it through the index.
    emit dataRemoved(index(row_index));
    beginRemoveRows(QModelIndex(), row_index, row_index);
    _rows.removeAt(row_index);
    endRemoveRows();
}

void FakeAbonentsListModel::updateRow(int row_index, const QVariantMap& changes) {
    if (row_index < 0 || row_index >= _rows.size()) {
        return;
    }
    QVector<int> changed;
    for (auto role = _roleNames.cbegin(); role != _roleNames.cend(); ++role) {
        const QString name = QString::fromLatin1(role.value());
        if (!changes.contains(name)) {
            continue;
        }
        // Converted first, so that comparison and storage use the role's type. On a row with name
        // "A" and isFavorite false, the changes {name: "B", isFavorite: false} put only the name
        // role in the list.
        const QVariant value = _Typed(role.key(), changes.value(name));
        if (_rows[row_index].value(role.key()) != value) {
            _rows[row_index][role.key()] = value;
            changed.append(role.key());
        }
    }
    // Sent even if nothing differed; Qt takes an empty role list to mean that all roles may have
    // changed.
    emit dataChanged(index(row_index), index(row_index), changed);
}

void FakeAbonentsListModel::clearRecords() {
    _orderMoves.clear();
    _reorderCount = 0;
    emit orderMovesChanged();
    emit reorderCountChanged();
}

FakeAbonentsListModel::Row FakeAbonentsListModel::_MakeRow(const QVariantMap& values) const {
    // A netStatus of 1 is NetConnected, so a row given only a name is a connected one. Keys that
    // match no role name are ignored.
    const QVariantMap defaults{
        {"type", 0},       {"cellType", 0},       {"name", QStringLiteral("Abonent")},
        {"id", QString()}, {"isFavorite", false}, {"voiceState", 0},
        {"orderIdx", 0},   {"netStatus", 1},      {"caps", 0},
    };
    Row row;
    for (auto role = _roleNames.cbegin(); role != _roleNames.cend(); ++role) {
        const QString name = QString::fromLatin1(role.value());
        row.insert(role.key(), _Typed(role.key(), values.value(name, defaults.value(name))));
    }
    return row;
}

// The enumeration roles carry the enumeration's own type, as the real model's do.
QVariant FakeAbonentsListModel::_Typed(int role, const QVariant& value) {
    switch (role) {
    case AbonentTypeRole:
        return QVariant::fromValue(static_cast<FakeUi::AbonentType>(value.toInt()));
    case AbonentCellTypeRole:
        return QVariant::fromValue(static_cast<FakeUi::AbonentCellType>(value.toInt()));
    case AbonentNetStatusRole:
        return QVariant::fromValue(static_cast<FakeUi::AbonentNetworkStatus>(value.toInt()));
    case AbonentCapsRole:
        return QVariant::fromValue(static_cast<FakeUi::AbonentCaps>(value.toInt()));
    case AbonentNameRole:
    case AbonentIdRole:
        return value.toString();
    case AbonentInFavoritesRole:
        return value.toBool();
    // Voice state and order index stay plain integers. A voice state can be a sum of flags, such
    // as 1 + 8 = 9, which no enumerator names.
    default:
        return value.toInt();
    }
}

void FakeAbonentsListModel::_Append(const QVariantMap& values) {
    const int row = _rows.size();
    beginInsertRows(QModelIndex(), row, row);
    _rows.append(_MakeRow(values));
    endInsertRows();
    // index(row) is valid only once the row has been inserted.
    emit dataAdded(index(row));
}

} // namespace QmlFakes
