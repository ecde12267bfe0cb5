#pragma once

// What the samples' fake node answers, as the node would send it: one JSON
// text per path and sample, kept readable in sample_answers.cpp.

#include <QByteArray>

namespace orvane::sample_answers {

// GET /mesh/map: access nodes, storage nodes and peers around the world.
extern const QByteArray meshMap;
// GET /public, and GET /public/wren for the card opened over the grid.
extern const QByteArray publicBeings;
extern const QByteArray noPublicBeings;
extern const QByteArray wrenRecord;
// POST /being_info of the being on the share page: who has access.
extern const QByteArray sharedInfo;

// POST /beings: the hub's three beings, two of them scattered over peers.
extern const QByteArray hubBeings;
// POST /being_info and /pr/list of the files page: files, resources and
// two open proposals; POST /file_read of the text file opened there.
extern const QByteArray atlasFiles;
extern const QByteArray atlasProposals;
extern const QByteArray coastRoad;

// The session of Atlas: POST /wake with two earlier exchanges, POST
// /being_info (also with a time capsule's opening date), POST /pr/list with
// three open proposals or none, POST /history with four checkpoints, and the
// being's answer to a nudge.
extern const QByteArray atlasWake;
extern const QByteArray atlasInfo;
extern const QByteArray atlasSealedInfo;
extern const QByteArray threeProposals;
extern const QByteArray noProposals;
extern const QByteArray atlasVersions;
extern const QByteArray nudgeReply;

} // namespace orvane::sample_answers
