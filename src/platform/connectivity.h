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

    // Whether shards may travel over these links when the user keeps them off
    // mobile data: Wi-Fi, Ethernet, or a link the monitor cannot name. A
    // phone names every link it has; a desktop monitor often cannot tell
    // wired from wireless, and a desktop's unnamed link is not a metered
    // mobile one (a metered link is reported as Mobile).
    static bool allowsShards(const QList<Link> &links)
    {
        return links.contains(Link::Wifi) || links.contains(Link::Ethernet) || links.contains(Link::Other);
    }
};

using ConnectivityPtr = std::shared_ptr<Connectivity>;

} // namespace orvane
