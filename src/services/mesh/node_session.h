#pragma once

#include "platform/platform.h"
#include "services/account/orvane_identity.h"
#include "services/node/orvane_node.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// The choice of a node and the sign-in there, with failover to the others,
// for one identity. The app's hub and the command-line companion both use it,
// so both pick and fail over the same way and trust the same "verified" test.
//
// Only one connection runs at a time: starting another supersedes the one in
// progress, which then ends as Superseded at its next step and changes
// nothing (a slow attempt must not undo the user's newer pick).
//
// A cheap handle like OrvaneNode: the state is shared, so a connection that
// outlives the screen that started it finds it still there. The caller keeps
// the node that a connection gives it.
class NodeSession {
public:
    enum class Outcome { Connected, Unreachable, Superseded };

    struct Result {
        Outcome outcome = Outcome::Unreachable;
        // The node signed in by this connection (Connected only).
        std::optional<OrvaneNode> node;
        // One line per node that could not sign us in: "{url}: {why}".
        QStringList failures;
    };

    // Told the cleaned URL of each node just before its sign-in is tried.
    using Progress = std::function<void(const QString &url)>;

    NodeSession(OrvaneIdentity identity, Platform platform);

    // Whether the maintainer check has vouched for a node (cached answers only).
    static bool isVerified(const QString &url);

    // Measures every known node and picks the best, preferring verified ones.
    // With `awaitProvenance` the maintainer checks of the known nodes are run
    // (and waited for, each bounded by its own deadline) before the pick.
    static QCoro::Task<QString> pickBest(bool awaitProvenance = false);

    // Signs in to `first` (or the best measured node when empty), then to
    // each node of the failover order until one accepts. Every sign-in has its
    // own deadline, so a node that never answers costs one deadline.
    QCoro::Task<Result> connect(QString first, Progress progress = {});

    struct State;

private:
    std::shared_ptr<State> m_d;
};

} // namespace orvane
