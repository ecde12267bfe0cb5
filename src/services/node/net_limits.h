#pragma once

// How long each kind of request may take and how large its answer may be.
// One place for all of them, so that a reader can see at a glance what a
// misbehaving node can cost: the deadlines are totals, not idle times.

#include "http_client.h"

namespace orvane::limits {

constexpr qint64 KiB = HttpLimits::KiB;
constexpr qint64 MiB = HttpLimits::MiB;

// Unauthenticated reads of a node's public face.
constexpr HttpLimits health{4'000, 64 * KiB};
constexpr HttpLimits nodeList{6'000, 256 * KiB};
constexpr HttpLimits provenance{5'000, 64 * KiB};
constexpr HttpLimits publicList{10'000, 4 * MiB};
constexpr HttpLimits publicBeing{10'000, 4 * MiB};
constexpr HttpLimits meshMap{8'000, 1 * MiB};

// Images that views load themselves (avatars, generated pictures). They
// carry no token, so a redirect to another host (an image service's CDN) is fine.
constexpr HttpLimits image{30'000, 8 * MiB, true};
// A generated picture downloaded for the transcript or the being's files: the
// image service may take a while to draw it. Same-origin redirects only (the
// request may carry the user's image-service key; with the key, none at all).
constexpr HttpLimits imageDownload{60'000, 16 * MiB, false};

// Account records (each holds a sealed bundle; a search answers a few).
constexpr HttpLimits account{8'000, 1 * MiB};

// Challenge sign-in: the whole exchange, both steps together.
constexpr HttpLimits signIn{8'000, 64 * KiB};

// Authenticated node calls.
constexpr HttpLimits nodeCall{30'000, 1 * MiB};
constexpr HttpLimits beingList{30'000, 4 * MiB};
// A model may think for a while before it answers.
constexpr HttpLimits talk{120'000, 2 * MiB};
// A wake carries the recent conversation.
constexpr HttpLimits wake{120'000, 8 * MiB};
constexpr HttpLimits fileRead{60'000, 48 * MiB};
// The node fetches the page itself before it answers.
constexpr HttpLimits resourceFromUrl{60'000, 1 * MiB};

// The storage peer's own calls, all token-bearing (its sign-in is signIn).
constexpr HttpLimits peerRegister{12'000, 64 * KiB};
// A long poll: the node holds it open until a job comes or its own wait ends.
constexpr HttpLimits peerPoll{35'000, 64 * KiB};
// One shard's bytes; the peer lowers the size to the room left under its cap.
constexpr HttpLimits peerPayload{30'000, 4 * MiB};
constexpr HttpLimits peerResult{30'000, 64 * KiB};
constexpr HttpLimits peerAck{10'000, 64 * KiB};

// The storage peer's shard traffic after a reply's cache hint.
constexpr HttpLimits shardFetch{20'000, 4 * MiB};
constexpr HttpLimits holding{10'000, 64 * KiB};

} // namespace orvane::limits
