#pragma once

#include "intercom/intercom_records.h"
#include "records/abonents_local_data.h"
#include "settings/ui_enums.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVariantMap>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace BrvDesktop {

namespace Ui {

// Reference type to shown type: Group and GatewayChannel stay, every other value shows as Abonent. The
// same rule maps a shown type back to a reference type and a cell type to AbonentCellType.
int toAbonentType(int32_t type);
// The operator's and the partner's BrevantCommon::VoiceState as AbonentVoiceState bits.
int toVoiceState(int32_t selfState, int32_t partnerState);
// 1 stays 1, anything else is 0; also maps Caps.
int toNetworkStatus(int32_t status);

} // namespace Ui

class QmlBridge;

// The abonent cells of the main window, one row per conversation cell of the server's list, with the
// operator's favourite flag and order kept in the stored local data. Lives on the GUI thread and is used
// only there; every change of the operator's data goes to the local-data writer (the QML bridge, which
// stores it).
class AbonentsListModel : public QAbstractListModel {
    Q_OBJECT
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

    struct AbonentItem {
        int type = 0;
        int cellType = 0;
        QString name;
        QString id;
        bool isFavorite = false;
        int voiceState = 0;
        int orderIdx = 0;
        int netStatus = 0;
        int caps = 0;
        // The type of the partner's reference as received; type is what the cell shows.
        int32_t refType = 0;
    };

    using ConversationList = std::vector<BrevantCommon::ConversationInfo>;
    using AbonentRefList = std::vector<BrevantCommon::IntercomAbonentRef>;
    // Hands a newly built local-data record on to be stored; called on the GUI thread.
    using LocalDataWriter = std::function<void(std::shared_ptr<const AbonentsLocalDataValue>)>;

    // The bridge must outlive the model.
    explicit AbonentsListModel(QmlBridge* bridge, QObject* parent = nullptr);
    explicit AbonentsListModel(LocalDataWriter writer, QObject* parent = nullptr);
    ~AbonentsListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    // Every role's value of the row; invalid values for a row out of range.
    Q_INVOKABLE QVariantMap get(int row_index) const;
    // Each map: "modelIndex" (row) and "orderIdx" (its new order index); rows that do not exist are skipped.
    Q_INVOKABLE void moveOrderIdxs(const QVector<QVariantMap>& moves);
    // Renumbers the order indexes with the one-sided talking cells first; rows stay where they are.
    Q_INVOKABLE void reorderTalkingAbonents();

    // The lists must not be null.
    // The full list: the rows are replaced; the stored data keeps only the abonents of the list.
    void resetAbonents(std::shared_ptr<const ConversationList> list);
    // Changed cells: existing rows are updated, unknown ones appended.
    void updateAbonents(std::shared_ptr<const ConversationList> list);
    // Removes the rows of the references; writes nothing.
    void removeAbonents(std::shared_ptr<const AbonentRefList> refs);
    // The last stored local data; rows are not changed.
    void setLocalData(std::shared_ptr<const AbonentsLocalData> localData);

    static std::unique_ptr<AbonentItem> makeAbonentItem(const BrevantCommon::ConversationInfo& conversation,
                                                        bool isFavorite, int orderIdx);

signals:
    void dataAdded(QModelIndex index);
    void dataRemoved(QModelIndex index);
    void talkingAbonentsReordered();

private:
    bool _isRow(int row) const;
    // The first row at or after from with the reference's id, shown type and own type; -1 when none.
    int _findRow(const BrevantCommon::IntercomAbonentRef& ref, int from) const;
    const AbonentLocalInfo* _storedInfo(const BrevantCommon::IntercomAbonentRef& ref) const;
    void _appendRow(std::unique_ptr<AbonentItem> item);
    // With the stored order and favourite, else not a favourite with the order index after lastNewOrderIdx.
    void _appendConversation(const BrevantCommon::ConversationInfo& conversation, int& lastNewOrderIdx);
    void _compactOrderIdxs();
    QVector<int> _updateRow(AbonentItem& item, const BrevantCommon::ConversationInfo& conversation);
    void _setOrderIdx(int row, int orderIdx);
    void _buildLocalData(bool fromStored);

    LocalDataWriter _writer;
    std::vector<std::unique_ptr<AbonentItem>> _rows;
    QHash<int, QByteArray> _roleNames;
    int32_t _highestOrderIdx = 0;
    std::shared_ptr<const AbonentsLocalData> _localData;
};

} // namespace BrvDesktop
