#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace orvane {

// One of the user's beings as the node's /beings lists it. Members of the
// wrong type read as absent; numbers are whole and not negative, else 0.
struct BeingSummary {
    QString beingId;
    QString name;
    QString role;
    bool hasAvatar = false;
    bool sharded = false;
    qint64 shards = 0;
    qint64 holders = 0;
    qint64 k = 0;
    qint64 n = 0;

    // The name trimmed, or the id when there is none.
    QString title() const;
    bool owner() const { return role == QLatin1String("owner"); }

    static BeingSummary fromJson(const nlohmann::ordered_json &entry);
    // The `beings` member of a /beings answer; entries that are not objects
    // are left out. Absent or not a list: none.
    static QList<BeingSummary> listFrom(const nlohmann::ordered_json &answer);
};

} // namespace orvane
