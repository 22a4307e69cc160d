#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

namespace QmlFakes {

// Stands in for the abonent list model: the same roles, invokables and signals, rows set by the
// tests, and a record of what the window asked of it.
// A reset empties the list and then appends every row, as the real model does.
class FakeAbonentsListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QVariantList orderMoves READ orderMoves NOTIFY orderMovesChanged)
    Q_PROPERTY(int reorderCount READ reorderCount NOTIFY reorderCountChanged)
public:
    enum RoleNames {
        AbonentTypeRole = Qt::UserRole,
        AbonentCellTypeRole,
        AbonentNameRole,
        AbonentIdRole,
        AbonentInFavoritesRole,
        AbonentVoiceStateRole,
        AbonentOrderIdxRole,
        AbonentNetStatusRole,
        AbonentCapsRole,
    };
    Q_ENUM(RoleNames)

    explicit FakeAbonentsListModel(QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QVariantMap get(int row_index) const;
    Q_INVOKABLE void moveOrderIdxs(const QVariantList& moves);
    Q_INVOKABLE void reorderTalkingAbonents();

    // Test controls. A row is a map of role names to values; missing roles take defaults.
    Q_INVOKABLE void resetRows(const QVariantList& rows);
    Q_INVOKABLE void appendRow(const QVariantMap& row);
    Q_INVOKABLE void removeRowAt(int row_index);
    // Sets the given roles of a row and emits one dataChanged with the roles that changed.
    Q_INVOKABLE void updateRow(int row_index, const QVariantMap& changes);
    Q_INVOKABLE void clearRecords();

    // Every list handed to moveOrderIdxs, oldest first.
    QVariantList orderMoves() const { return _orderMoves; }
    int reorderCount() const { return _reorderCount; }

signals:
    void dataAdded(const QModelIndex& index);
    void dataRemoved(const QModelIndex& index);
    void talkingAbonentsReordered();
    void orderMovesChanged();
    void reorderCountChanged();

private:
    using Row = QHash<int, QVariant>;
    Row _MakeRow(const QVariantMap& values) const;
    static QVariant _Typed(int role, const QVariant& value);
    void _Append(const QVariantMap& values);

    QList<Row> _rows;
    QHash<int, QByteArray> _roleNames;
    QVariantList _orderMoves;
    int _reorderCount = 0;
};

} // namespace QmlFakes
