#pragma once

#include "platform/platform.h"
#include "screens/assets/assets_rules.h"
#include "screens/assets/avatar_controller.h"
#include "screens/assets/drafts_controller.h"
#include "screens/assets/files_controller.h"
#include "screens/assets/proposals_controller.h"
#include "screens/assets/resources_controller.h"
#include "screens/router.h"
#include "services/node/orvane_node.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

// The question waiting for an answer; `asked` false when none is.
struct AssetsQuestion {
    Q_GADGET
    QML_VALUE_TYPE(assetsQuestion)
    Q_PROPERTY(bool asked MEMBER asked)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString text MEMBER text)
    // The yes button's words.
    Q_PROPERTY(QString yes MEMBER yes)
    Q_PROPERTY(bool danger MEMBER danger)

public:
    bool asked = false;
    QString title;
    QString text;
    QString yes;
    bool danger = false;
};

// Everything a being carries besides its conversation: its picture, its
// files, its resources, the changes others proposed, and the drafts this
// device keeps for it. The owner may change all of it; someone it is shared
// with may propose changes to its files, which the owner approves or
// rejects; anyone may look, open files and keep drafts of their own.
//
// The screen loads it all and holds what its parts share: the one question
// at a time, the one change to the being at a time (`working`), and the
// end of every action. Each part (files, resources, proposals, drafts, the
// avatar) is a child controller with its own list and actions.
//
// Every wait is followed by a check that its controller still exists; a
// step that ends after the screen closed says nothing. Questions (delete,
// replace, overwrite) are asked through `question` and answered with answer().
class AssetsScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AssetsController)
    QML_UNCREATABLE("made by the session screen")

    Q_PROPERTY(QString beingId READ beingId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString initial READ initial CONSTANT)
    Q_PROPERTY(bool isOwner READ isOwner CONSTANT)
    // Shared with the user to change: their edits go to the owner as proposals.
    Q_PROPERTY(bool isProposer READ isProposer CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY loadingChanged)
    // A change to the being is on its way: the buttons that start another wait.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(orvane::AssetsQuestion question READ question NOTIFY questionChanged)
    Q_PROPERTY(orvane::FilesController *files READ files CONSTANT)
    Q_PROPERTY(orvane::ResourcesController *resources READ resources CONSTANT)
    Q_PROPERTY(orvane::ProposalsController *proposals READ proposals CONSTANT)
    Q_PROPERTY(orvane::DraftsController *drafts READ drafts CONSTANT)
    Q_PROPERTY(orvane::AvatarController *avatar READ avatar CONSTANT)

public:
    AssetsScreen(Platform platform, OrvaneNode node, QString beingId, bool owner, QString name, Router *router,
                 QObject *parent = nullptr);

    QString beingId() const { return m_beingId; }
    QString title() const { return tr("%1 · files").arg(m_name); }
    QString initial() const;
    bool isOwner() const { return m_owner; }
    bool isProposer() const { return !m_owner && m_proposer; }
    // Set before the page is shown.
    void setProposer(bool on) { m_proposer = on; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool working() const { return m_working; }
    AssetsQuestion question() const { return m_question; }
    FilesController *files() const { return m_files; }
    ResourcesController *resources() const { return m_resources; }
    ProposalsController *proposals() const { return m_proposals; }
    DraftsController *drafts() const { return m_drafts; }
    AvatarController *avatar() const { return m_avatar; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void back();
    // The answer to `question`.
    Q_INVOKABLE void answer(bool yes);

Q_SIGNALS:
    void loadingChanged();
    void workingChanged();
    void questionChanged();
    // A load ended (tests wait on it).
    void loadFinished();
    // An action ended: its name ("open", "save", "delete", "approve",
    // "reject", "avatar", "create", "resource", "promote") and whether it did
    // what it set out to do.
    void actionFinished(const QString &action, bool ok);

private:
    // The parts act through the screen: its node and being, its questions,
    // toasts and changes.
    friend class FilesController;
    friend class ResourcesController;
    friend class ProposalsController;
    friend class DraftsController;
    friend class AvatarController;

    // One change on the node, ended alike: `working` while it runs; then the
    // step's own words, `onDone` and a reload, or the failure's text.
    using ChangeStep = std::function<QCoro::Task<QString>(OrvaneNode node, QString beingId)>;
    QCoro::Task<> runChange(QString action, ChangeStep step, std::function<void()> onDone = {});

    QCoro::Task<> _load();
    void show(const BeingInfo &info, const QList<Proposal> &proposals);
    void ask(QString title, QString text, QString yes, bool danger, std::function<void()> onYes);
    void toast(const QString &message, bool err = false);
    void setLoading(bool on);
    void setWorking(bool on);
    void finish(const QString &action, bool ok);
    // A change that failed: its text (as attempt() gives it) as an error toast.
    void failed(const QString &action, const QString &error);

    Platform m_platform;
    OrvaneNode m_node;
    QString m_beingId;
    bool m_owner;
    bool m_proposer = false;
    QString m_name;
    Router *m_router;

    bool m_loading = true;
    QString m_error;
    bool m_working = false;
    AssetsQuestion m_question;
    std::function<void()> m_onYes;
    // Only the newest load may change what is shown.
    int m_loadGeneration = 0;

    FilesController *m_files;
    ResourcesController *m_resources;
    ProposalsController *m_proposals;
    DraftsController *m_drafts;
    AvatarController *m_avatar;
};

} // namespace orvane
