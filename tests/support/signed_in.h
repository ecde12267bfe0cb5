#pragma once

// A client of a node in the test's process for someone new, signed in. Only
// for GoogleTest programs that link orvane_devnode_lib.

#include "services/node/orvane_node.h"
#include "support/await.h"
#include "support/beings.h"
#include "support/local_node.h"

#include <gtest/gtest.h>

namespace orvane::test {

// Signed in to `node` as a fresh identity; it keeps no cache hints (the
// tests here look at the node, not at a storage peer).
inline OrvaneNode signedIn(const LocalNode &node, const Platform &platform)
{
    OrvaneNode client(node.url(), freshIdentity(), platform);
    client.setCacheHintSink({});
    EXPECT_TRUE(await(client.login()));
    return client;
}

} // namespace orvane::test
