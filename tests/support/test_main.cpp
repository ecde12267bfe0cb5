// Test entry point: GoogleTest inside a Qt application object, so coroutines
// can await futures, timers and network replies on a real event loop.
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "services/node_directory.h"
#include "services/vault/crypto.h"

namespace {

// A loopback URL on which nothing listens: a port the system just handed out
// and that was closed again.
QString closedPortUrl()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    server.close();
    return url;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    orvane::vault::initialize();
    // The build's seeds may be a development mesh running on this machine;
    // tests bring their own nodes and must never find those.
    orvane::NodeDirectory::setSeeds({{QStringLiteral("orvane-us"), closedPortUrl()},
                                      {QStringLiteral("orvane-uk"), closedPortUrl()},
                                      {QStringLiteral("orvane-east"), closedPortUrl()}});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
