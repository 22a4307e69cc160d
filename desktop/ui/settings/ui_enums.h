#pragma once

#include <QObject>

namespace BrvDesktop {
namespace Ui {
Q_NAMESPACE

// The kind of partner a cell shows.
enum class AbonentType : int { Abonent = 0, Group = 1, GatewayChannel = 2 };
Q_ENUM_NS(AbonentType)

enum class AbonentCellType : int { Regular = 0, Enforced = 1, PreAssigned = 2 };
Q_ENUM_NS(AbonentCellType)

// Bits of one cell's voice state: Local is the operator, Remote the partner; Dialog is all four.
enum class AbonentVoiceState : int {
    Off = 0,
    LocalTalk = 1,
    RemoteTalk = 2,
    LocalListen = 4,
    RemoteListen = 8,
    Dialog = 15
};
Q_ENUM_NS(AbonentVoiceState)

enum class AbonentNetworkStatus : int { NetDisconnected = 0, NetConnected = 1 };
Q_ENUM_NS(AbonentNetworkStatus)

enum class AbonentCaps : int { WithControl = 0, WithoutControl = 1 };
Q_ENUM_NS(AbonentCaps)

} // namespace Ui
} // namespace BrvDesktop
