#pragma once

#include "router.h"
#include "services/orvane_identity.h"
#include "platform/platform.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The home of a signed-in user: picks a node, signs in with failover, lists
// the user's beings there and leads to every other screen.
class HubScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the login screen")
public:
    HubScreen(Platform platform, OrvaneIdentity identity, Router *router, QObject *parent = nullptr);

private:
    Platform m_platform;
    OrvaneIdentity m_identity;
    Router *m_router;
};

} // namespace orvane
