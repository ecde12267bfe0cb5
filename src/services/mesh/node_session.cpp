/*
 * Connects one identity to a node, failing over to others. connect bumps the shared generation and
 * hands it to run. run tries the given node, or the directory's pick from the last measurements,
 * and then each node of failoverOrder. It stops when a sign-in succeeds, when the list runs out,
 * or when a newer connect has bumped the generation. The State is held by shared pointer in every
 * running attempt, so an attempt still reaches it after the session object is gone.
 */
#include "node_session.h"

#include "node_directory.h"
#include "provenance.h"

#include <QSet>

namespace orvane {

struct NodeSession::State {
    OrvaneIdentity identity;
    Platform platform;
    // Bumped by every connect; a connection whose number is no longer the
    // newest stops at its next step.
    quint64 generation = 0;
};

NodeSession::NodeSession(OrvaneIdentity identity, Platform platform)
    : m_d(std::make_shared<State>(State{std::move(identity), std::move(platform), 0}))
{
}

bool NodeSession::isVerified(const QString &url)
{
    // A node that has never been checked reads as unverified; this never starts a network check.
    return ProvenanceCheck::cached(url).value_or(false);
}

QCoro::Task<QString> NodeSession::pickBest(bool awaitProvenance)
{
    if (awaitProvenance) {
        // The provenance checks are started before the probes are awaited, so both can be in
        // flight together.
        auto checks = ProvenanceCheck::primeAll(NodeDirectory::current());
        auto measuring = NodeDirectory::pingAll();
        co_await measuring;
        co_await checks;
    } else {
        auto measuring = NodeDirectory::pingAll();
        co_await measuring;
    }
    co_return NodeDirectory::pickBest(&NodeSession::isVerified);
}

namespace {

QCoro::Task<NodeSession::Result> run(std::shared_ptr<NodeSession::State> d, quint64 generation, QString first,
                                     NodeSession::Progress progress)
{
    NodeSession::Result result;
    QSet<QString> tried;
    // An empty first uses the stored probe ranking without the verified preference; nothing is
    // measured here.
    QString candidate = first.isEmpty() ? NodeDirectory::pickBest() : cleanNodeUrl(first);
    while (!candidate.isEmpty()) {
        tried.insert(candidate);
        if (progress)
            progress(candidate);
        OrvaneNode node(candidate, d->identity, d->platform);
        QString failure;
        bool signedIn = false;
        try {
            auto login = node.login();
            signedIn = co_await login;
            if (!signedIn)
                failure = QStringLiteral("sign-in refused");
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Checked after each sign-in await: a newer connect turns this attempt into Superseded,
        // and its node is discarded.
        if (d->generation != generation) {
            result.outcome = NodeSession::Outcome::Superseded;
            co_return result;
        }
        if (signedIn) {
            result.outcome = NodeSession::Outcome::Connected;
            result.node = node;
            co_return result;
        }
        result.failures.append(QStringLiteral("%1: %2").arg(candidate, failure));
        // tried grows on each pass and failoverOrder excludes it, so each node is tried at most
        // once; an empty value ends the loop as Unreachable.
        candidate = NodeDirectory::failoverOrder(tried).value(0);
    }
    result.outcome = NodeSession::Outcome::Unreachable;
    co_return result;
}

} // namespace

QCoro::Task<NodeSession::Result> NodeSession::connect(QString first, Progress progress)
{
    // Incremented before run starts, so any earlier run sees a mismatch at its next check.
    const quint64 generation = ++m_d->generation;
    return run(m_d, generation, std::move(first), std::move(progress));
}

} // namespace orvane
