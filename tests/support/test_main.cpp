// Test entry point: GoogleTest inside a Qt application object, so coroutines
// can await futures, timers and network replies on a real event loop.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "services/vault/crypto.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    orvane::vault::initialize();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
