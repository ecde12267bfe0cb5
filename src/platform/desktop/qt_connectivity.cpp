#include "qt_connectivity.h"

#include <QNetworkInformation>

namespace orvane {

QCoro::Task<QList<Connectivity::Link>> QtConnectivity::currentLinks()
{
    // loadDefaultBackend() fails on headless machines; asking by feature
    // finds the glib backend there. Loading again is a cheap no-op.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        // Nothing to ask: assume some link rather than none, so features that
        // need a network are not switched off by a missing monitor.
        co_return QList<Link>{Link::Other};
    }
    const auto *info = QNetworkInformation::instance();
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        co_return QList<Link>{Link::None};

    // A metered link (a phone's hotspot, a mobile modem) is mobile data,
    // whatever carries it to this machine.
    if (info->supports(QNetworkInformation::Feature::Metered) && info->isMetered())
        co_return QList<Link>{Link::Mobile};
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        co_return QList<Link>{Link::Ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        co_return QList<Link>{Link::Wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        co_return QList<Link>{Link::Mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        co_return QList<Link>{Link::Bluetooth};
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }

    // A link of a kind the backend does not name (the glib backend never
    // names one): reachable through "something", which is not Wi-Fi.
    co_return QList<Link>{Link::Other};
}

} // namespace orvane
