#pragma once

// The beings the tests create again and again, in one place: a test that
// needs "a being" takes one of these rather than spelling out its own.

#include "services/node/orvane_node.h"

namespace orvane::test {

// Atlas: the being most tests create, with even values.
inline BeingSeed atlasSeed()
{
    return BeingSeed{QStringLiteral("Atlas"), QStringLiteral("I carry the sky."), 12, 12, 12};
}

} // namespace orvane::test
