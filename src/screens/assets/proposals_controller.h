#pragma once

#include "screens/gadget_list.h"
#include "services/node/orvane_node.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AssetsScreen;

// One open proposal as the owner's list shows it.
struct ProposalRow {
    Q_GADGET
    Q_PROPERTY(QString proposalId MEMBER proposalId)
    Q_PROPERTY(QString author MEMBER author)
    // "From {author}", or "From peer".
    Q_PROPERTY(QString from MEMBER from)
    // Its message, or "(no message)".
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString summary MEMBER summary)

public:
    QString proposalId;
    QString author;
    QString from;
    QString message;
    QString summary;
};

// The changes others proposed to the being, for its owner to approve
// (merge) or reject. Part of the files page (AssetsScreen).
class ProposalsController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProposalsController)
    QML_UNCREATABLE("part of the files page")

    // One row per open proposal (ProposalRow); owners only.
    Q_PROPERTY(orvane::GadgetListModel *list READ list CONSTANT)

public:
    explicit ProposalsController(AssetsScreen &screen);

    GadgetList<ProposalRow> *list() const { return m_list; }
    void setEntries(QList<Proposal> entries);

    Q_INVOKABLE void approve(const QString &proposalId);
    // Asks, then rejects.
    Q_INVOKABLE void reject(const QString &proposalId);

private:
    QCoro::Task<> _approve(QString id);
    QCoro::Task<> _reject(QString proposalId);
    QString authorOf(const QString &proposalId, const QString &fallback) const;

    AssetsScreen &m_screen;
    QList<Proposal> m_entries;
    GadgetList<ProposalRow> *m_list;
};

} // namespace orvane
