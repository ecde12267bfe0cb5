#pragma once

// Waiting on a Qt signal in tests that link Qt Test.

#include <QObject>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

namespace orvane::test {

// Waits until `done` holds, rechecking each time `sender` emits `signal`
// (at most 30 s between two of them); fails the test when it gives up.
inline void waitUntil(QObject *sender, const char *signal, const std::function<bool()> &done)
{
    QSignalSpy spy(sender, signal);
    while (!done())
        ASSERT_TRUE(spy.wait(30000)) << "gave up waiting for " << signal;
}

} // namespace orvane::test
