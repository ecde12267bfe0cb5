#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace orvane {

// Which kinds of network link the device has right now.
class Connectivity {
public:
    enum class Link { None, Wifi, Ethernet, Mobile, Vpn, Bluetooth, Other };

    virtual ~Connectivity() = default;
    virtual QCoro::Task<QList<Link>> currentLinks() = 0;
};

using ConnectivityPtr = std::shared_ptr<Connectivity>;

} // namespace orvane
