// Test entry point: GoogleTest inside a Qt application object, so coroutines
// can await futures, timers and network replies on a real event loop.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "services/mesh/node_directory.h"
#include "support/http_test_server.h"
#include "vault/crypto.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    orvane::vault::initialize();
    // The build's seeds may be a development mesh running on this machine;
    // tests bring their own nodes and must never find those.
    using orvane::test::closedLoopbackUrl;
    orvane::NodeDirectory::setSeeds({{QStringLiteral("orvane-us"), closedLoopbackUrl()},
                                     {QStringLiteral("orvane-uk"), closedLoopbackUrl()},
                                     {QStringLiteral("orvane-east"), closedLoopbackUrl()}});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
