#pragma once

#include "platform/connectivity.h"

namespace orvane {

// The current network links through QNetworkInformation. The backend that
// works on a headless Linux box (glib) knows reachability but not the medium.
class QtConnectivity : public Connectivity {
public:
    QCoro::Task<QList<Link>> currentLinks() override;
};

} // namespace orvane
