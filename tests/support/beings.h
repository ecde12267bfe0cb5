#pragma once

// The people and beings the tests create again and again, in one place: a
// test that needs "someone" or "a being" takes one of these rather than
// spelling out its own.

#include "services/account/orvane_identity.h"
#include "services/node/orvane_node.h"
#include "vault/crypto.h"

namespace orvane::test {

// A new identity from a random seed: someone no test has seen before.
inline OrvaneIdentity freshIdentity()
{
    return OrvaneIdentity::fromSeed(vault::SecretBytes(vault::randomBytes(32)));
}

// Atlas: the being most tests create, with even values.
inline BeingSeed atlasSeed()
{
    return BeingSeed{QStringLiteral("Atlas"), QStringLiteral("I carry the sky."), 12, 12, 12};
}

} // namespace orvane::test
