#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One health measurement of one node. A probe with `ms` is reachable.
struct NodeProbe {
    QString url;                     // cleaned base URL
    std::optional<qint64> ms;        // send-to-whole-answer time; nothing when unreachable
    std::optional<double> loadScore; // the node's load_score (a percentage), when reported
    QString region;
    QString city;
    QString preferPeer; // another node's base URL this node asks clients to use

    bool reachable() const { return ms.has_value(); }
};

// The last probe of every candidate, in the order the candidates were listed.
// URLs are unique within one map.
using ProbeMap = QList<NodeProbe>;

// The probe for a URL (compared as given), or null.
const NodeProbe *findProbe(const ProbeMap &probes, const QString &url);

} // namespace orvane
