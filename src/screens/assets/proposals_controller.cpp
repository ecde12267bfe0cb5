/*
 * Shows the owner the proposals others made and carries out approve (merge) or reject. setEntries
 * keeps the proposals and rebuilds the list rows from them, and authorOf reads author names from
 * that same kept copy. Both actions do nothing for a non-owner or while the screen is busy with
 * another change. Approve awaits the node's merge itself, while reject goes through the screen's
 * confirmation and its runChange.
 */
#include "proposals_controller.h"

#include "assets_screen.h"
#include "screens/attempt.h"

namespace orvane {

ProposalsController::ProposalsController(AssetsScreen &screen)
    : QObject(&screen), m_screen(screen), m_list(new GadgetList<ProposalRow>(this))
{
}

void ProposalsController::setEntries(QList<Proposal> entries)
{
    m_entries = std::move(entries);
    QList<ProposalRow> rows;
    for (const Proposal &proposal : m_entries) {
        const QString &author = proposal.authorName;
        const QString &message = proposal.message;
        // An empty author shows as "From peer" and an empty message as "(no message)"; the author
        // field itself stays empty.
        rows.append(ProposalRow{proposal.id, author, tr("From %1").arg(author.isEmpty() ? tr("peer") : author),
                                message.isEmpty() ? tr("(no message)") : message, proposal.summary});
    }
    m_list->reset(std::move(rows));
}

QString ProposalsController::authorOf(const QString &proposalId, const QString &fallback) const
{
    // The first proposal with that id wins; an unknown id or an empty author name both give the
    // caller's fallback.
    for (const Proposal &proposal : m_entries)
        if (proposal.id == proposalId)
            return proposal.authorName.isEmpty() ? fallback : proposal.authorName;
    return fallback;
}

void ProposalsController::approve(const QString &proposalId)
{
    if (!m_screen.m_owner || m_screen.m_working)
        return;
    _approve(proposalId);
}

QCoro::Task<> ProposalsController::_approve(QString id)
{
    // The controller may be gone when the merge returns, so each step after the wait first checks
    // this pointer.
    QPointer self = this;
    const QString action = QStringLiteral("approve");
    m_screen.setWorking(true);
    // Taken by value before the wait, so the call does not read the screen's node again.
    const OrvaneNode node = m_screen.m_node;
    auto merging = attempt(node.prMerge(m_screen.m_beingId, id));
    const Outcome<MergeOutcome> outcome = co_await merging;
    if (!self)
        co_return;
    if (!outcome) {
        m_screen.failed(action, outcome.error());
        co_return;
    }
    m_screen.setWorking(false);
    if (outcome->merged()) {
        m_screen.toast(tr("Approved — merged as v%1").arg(*outcome->version));
        m_screen.finish(action, true);
        m_screen.reload();
        co_return;
    }
    // A merge that did not go through reports its conflicting paths, joined with ", ", or a plain
    // line when the node named none.
    const QStringList &conflicts = outcome->conflicts;
    m_screen.toast(conflicts.isEmpty() ? tr("Could not merge")
                                       : tr("Conflict on: %1").arg(conflicts.join(QStringLiteral(", "))),
                   true);
    m_screen.finish(action, false);
}

void ProposalsController::reject(const QString &proposalId)
{
    if (!m_screen.m_owner || m_screen.m_working)
        return;
    // The question names the proposal's author, or "a peer" when the author is unknown.
    m_screen.ask(tr("Reject this change?"),
                 tr("Discards the proposal from %1. Nothing is applied.").arg(authorOf(proposalId, tr("a peer"))),
                 tr("Reject"), true, [this, proposalId] { _reject(proposalId); });
}

QCoro::Task<> ProposalsController::_reject(QString proposalId)
{
    return m_screen.runChange(QStringLiteral("reject"),
                              [proposalId](OrvaneNode node, QString id) -> QCoro::Task<QString> {
                                  // The `id` parameter is what runChange passes in; proposalId is
                                  // the one captured from the caller.
                                  auto rejecting = node.prReject(id, proposalId);
                                  co_await rejecting;
                                  co_return tr("Rejected");
                              });
}

} // namespace orvane
