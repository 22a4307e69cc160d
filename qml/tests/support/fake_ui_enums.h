/*
 * Registers the enumerations with Qt's meta-object system, so that QML can be given their names
 * and a QVariant can carry their types.
 */
#pragma once

#include <QtCore/QObject>

// The interface enumerations as the window reads them ("BrvDesktop.Ui" 1.0, "BrvDesktopUi").
namespace FakeUi {
Q_NAMESPACE

enum class AbonentType { Abonent = 0, Group = 1, GatewayChannel = 2 };
Q_ENUM_NS(AbonentType)

enum class AbonentCellType { Regular = 0, Enforced = 1, PreAssigned = 2 };
Q_ENUM_NS(AbonentCellType)

enum class AbonentVoiceState {
    // Each direction is one bit, and Dialog is all four: 1 + 2 + 4 + 8 = 15.
    Off = 0,
    LocalTalk = 1,
    RemoteTalk = 2,
    LocalListen = 4,
    RemoteListen = 8,
    Dialog = 15
};
Q_ENUM_NS(AbonentVoiceState)

enum class AbonentNetworkStatus { NetDisconnected = 0, NetConnected = 1 };
Q_ENUM_NS(AbonentNetworkStatus)

enum class AbonentCaps { WithControl = 0, WithoutControl = 1 };
Q_ENUM_NS(AbonentCaps)

} // namespace FakeUi
