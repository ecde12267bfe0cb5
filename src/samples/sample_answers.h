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

} // namespace orvane::sample_answers
