#pragma once

#include "screens/gadget_list.h"
#include "services/node/orvane_node.h"
#include "version_card.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class SessionScreen;

// The owner's changes to a being, from its page: versions, locks, forks,
// visibility and the time capsule, its model and identity, and wiping the
// conversation. One change runs at a time (`changing`); each one that
// rewrites the being saves a version and reads the being again.
class BeingAdmin : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BeingAdminController)
    QML_UNCREATABLE("part of the being's page")

    // A change is running: the entries that start another wait for it.
    Q_PROPERTY(bool changing READ changing NOTIFY changingChanged)
    // What the model and identity dialogs start from.
    Q_PROPERTY(QStringList modelChoices READ modelChoices CONSTANT)
    Q_PROPERTY(QString modelStart READ modelStart NOTIFY infoChanged)
    Q_PROPERTY(QString identityName READ identityName NOTIFY infoChanged)
    Q_PROPERTY(QString identityBase READ identityBase NOTIFY infoChanged)
    // Visibility and the time capsule.
    Q_PROPERTY(bool isPublic READ isPublic NOTIFY infoChanged)
    Q_PROPERTY(QString unsealDate READ unsealDate NOTIFY infoChanged)
    // The versions sheet's cards, in the node's order.
    Q_PROPERTY(orvane::GadgetListModel *versions READ versionsModel CONSTANT)

public:
    static QStringList modelChoices();
    // Whether Apply may store these: neither may be blank.
    Q_INVOKABLE static bool identityAcceptable(const QString &name, const QString &base);
    // The reset's typed confirmation: "WIPE", whatever the case and spaces around.
    Q_INVOKABLE static bool wipeConfirmed(const QString &typed);
    // The time-capsule picker's range, each as midnight UTC of a calendar date.
    Q_INVOKABLE static QDateTime capsuleFirst();
    Q_INVOKABLE static QDateTime capsuleLast();
    // The form the node stores: midnight UTC of that calendar date.
    static QString unsealText(const QDate &date);

    explicit BeingAdmin(SessionScreen *session);

    bool changing() const { return m_changing; }
    QString modelStart() const;
    QString identityName() const;
    QString identityBase() const;
    bool isPublic() const;
    // The scheduled opening's calendar date (its text before "T"), or "".
    QString unsealDate() const;
    const GadgetList<VersionCard> &versions() const { return m_versions; }
    GadgetListModel *versionsModel() { return &m_versions; }
    // Where the picker opens: the stored opening's UTC calendar date, kept
    // inside the range.
    Q_INVOKABLE QDateTime capsuleStart() const;

    // ---- actions (each starts its work and returns) ----
    Q_INVOKABLE void openVersions();
    Q_INVOKABLE void lockVersion(qint64 version);
    Q_INVOKABLE void unlockVersion(qint64 version);
    // A fork from the current state (version < 0) or from a saved version.
    Q_INVOKABLE void fork(const QString &typedId, qint64 version);
    Q_INVOKABLE void makePublic();
    Q_INVOKABLE void makePrivate();
    Q_INVOKABLE void clearCapsule();
    // `date` is the picked day as midnight UTC (the calendar date counts).
    Q_INVOKABLE void openOn(const QDateTime &date);
    Q_INVOKABLE void setModel(const QString &choice);
    Q_INVOKABLE void editIdentity(const QString &name, const QString &base);
    Q_INVOKABLE void clearConversation();

    // ---- the steps, awaitable (tests drive them) ----
    QCoro::Task<> _versions();
    QCoro::Task<> _lock(qint64 version, bool lock);
    QCoro::Task<> _forkNow(QString typedId, std::optional<qint64> version);
    // publish, unpublish or seal (with the text, empty to clear).
    QCoro::Task<> _visibility(QString action, QString unsealAt);
    QCoro::Task<> _setModel(QString choice);
    QCoro::Task<> _editIdentity(QString name, QString base);
    QCoro::Task<> _clearConvo();

Q_SIGNALS:
    void changingChanged();
    void infoChanged();
    // The versions sheet may close (a lock or unlock went through); the view
    // closes it only if it is still open.
    void versionsDone();
    // The page should open the versions sheet.
    void versionsReady();

private:
    // Opens the versions sheet on these entries.
    void showVersions(const QList<VersionEntry> &entries);
    // Starts a change when none runs and the being is awake; false otherwise.
    bool beginChange();
    void endChange();
    // Awaits a started change: ends it and tells a failure. True when it went
    // through and the page is still open.
    QCoro::Task<bool> finishChange(QCoro::Task<> call);
    // Edits the being, saves a version and reads the being again; the notice
    // names the version. A failed re-read keeps the old view and says so apart.
    QCoro::Task<> editAndSave(BeingPatch patch, QString message, QString doneText);
    // Reads the being again after a change; a failure keeps the old view and
    // is told with this prefix.
    QCoro::Task<> reread(QString failurePrefix);
    void toast(const QString &text, bool error = false);

    SessionScreen *m_session;
    GadgetList<VersionCard> m_versions;
    bool m_changing = false;
    bool m_fetchingVersions = false;
};

} // namespace orvane
