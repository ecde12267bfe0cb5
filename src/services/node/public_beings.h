#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One being as GET /public lists it. Absent texts are empty; `hasName` tells
// an absent name from an empty one (the sort key differs).
struct PublicBeing {
    QString beingId;
    QString name;
    bool hasName = false;
    QString ownerName;
    bool hasOwner = false;

    // What the cell shows and the fork suggestion starts from: the name,
    // or the id when the being has none.
    QString displayName() const;
    // The name in lower case, or the id in lower case when there is no name
    // (an empty name sorts as empty).
    QString sortKey() const;
};

// What a public being's own record shows on its card.
struct PublicRecord {
    QString base;       // its core identity text
    qsizetype kept = 0; // how many resources its memory keeps
};

// The public beings of a node, read without signing in.
class PublicBeings {
public:
    // The node's list. The status is not looked at: the body says what the
    // node has. Entries without a usable being id are left out. Throws on a
    // transport failure or a body that is not a JSON object.
    static QCoro::Task<QList<PublicBeing>> list(QString base);
    // One being's record, or nothing when it cannot be read (any failure).
    static QCoro::Task<std::optional<PublicRecord>> record(QString base, QString beingId);
};

} // namespace orvane
