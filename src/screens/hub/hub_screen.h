#pragma once

#include "platform/platform.h"
#include "screens/gadget_list.h"
#include "screens/router.h"
#include "screens/server_list/server_list_screen.h"
#include "services/account/orvane_identity.h"
#include "services/mesh/node_session.h"
#include "services/node/orvane_node.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// One being in the hub's list.
struct HubCard {
    Q_GADGET
    Q_PROPERTY(QString beingId MEMBER beingId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString initial MEMBER initial)
    // Empty when the being has no picture or none can be fetched.
    Q_PROPERTY(QString avatarUrl MEMBER avatarUrl)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(bool owner MEMBER owner)
    Q_PROPERTY(bool synced MEMBER synced)
    Q_PROPERTY(QString syncText MEMBER syncText)

public:
    QString beingId;
    QString title;
    QString initial;
    QString avatarUrl;
    QString role;
    bool owner = false;
    bool synced = false;
    QString syncText;
};

// The home of a signed-in user: picks a node (the pinned one, or the best
// measured one), signs in there with failover to the other nodes, lists the
// user's beings on it and leads to every other screen.
class HubScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HubController)
    QML_UNCREATABLE("made by the login screen")

    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY serverChanged)
    Q_PROPERTY(QString serverLabel READ serverLabel NOTIFY serverChanged)
    Q_PROPERTY(bool automatic READ automatic NOTIFY serverChanged)
    Q_PROPERTY(QString serverTooltip READ serverTooltip NOTIFY serverChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    // A connection attempt is running: the server list stays closed until it
    // ends, so that two picks cannot race.
    Q_PROPERTY(bool switching READ switching NOTIFY switchingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString status READ status NOTIFY busyChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY nicknameChanged)
    Q_PROPERTY(QString signInTag READ signInTag NOTIFY nicknameChanged)
    Q_PROPERTY(QString tagTooltip READ tagTooltip NOTIFY nicknameChanged)
    // One card per being, in the order of the node's answer.
    Q_PROPERTY(orvane::GadgetListModel *cards READ cardsModel CONSTANT)
    // What the body shows when there is no card.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)

public:
    static inline const QString signOutResult = QStringLiteral("__signout__");

    HubScreen(Platform platform, OrvaneIdentity identity, Router *router, QObject *parent = nullptr);

    QString serverUrl() const { return m_serverUrl; }
    QString serverLabel() const { return m_serverLabel; }
    bool automatic() const { return m_automatic; }
    QString serverTooltip() const;
    bool connected() const { return m_node.has_value(); }
    bool switching() const { return m_switching; }
    bool busy() const { return m_busy; }
    QString status() const { return m_status; }
    QString nickname() const { return m_nickname.value_or(QString()); }
    QString signInTag() const;
    QString tagTooltip() const;
    const QList<HubCard> &cards() const { return m_cards.items(); }
    GadgetListModel *cardsModel() { return &m_cards; }
    QString emptyText() const;

    // The signed-in node, once there is one.
    const std::optional<OrvaneNode> &node() const { return m_node; }
    // The being summaries of the last successful listing.
    const QList<BeingSummary> &beings() const { return m_beings; }

    // ---- actions (each starts its work and returns) ----
    // The first pick and connection, and the nickname, at once; once only.
    Q_INVOKABLE void start();
    // Pull-to-refresh, F5: lists the beings, or connects when no node is signed in.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copyTag();
    // Closes the hub with the sign-out result (the view asks first).
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void openServers();
    Q_INVOKABLE void openBrowse();
    Q_INVOKABLE void openMap();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openCreate();
    Q_INVOKABLE void openBeing(const QString &beingId, bool owner);

    // ---- the steps, awaitable (tests drive them) ----
    QCoro::Task<> _initialPick();
    QCoro::Task<> _connect();
    // Lists the beings. A quiet listing keeps the list on screen while it
    // runs and keeps it when the node fails to answer (coming back to the
    // hub); the other shows the spinner and then the error.
    QCoro::Task<> _refresh(bool quiet = false);
    QCoro::Task<> _loadNickname();
    // The server list's callback: a URL to use, or nothing to choose anew.
    QCoro::Task<std::optional<QString>> _pick(std::optional<QString> url);
    PickCallback pickCallback();
    // What the settings screen closed with: sign out, open a being, or
    // read the nickname again.
    void _settingsResult(const QVariant &result);

    // Short name of a node: a seed's label, else the host up to its first dot.
    static QString _labelFor(const QString &url);
    // The card the view draws for one being summary; `avatarBase` is where
    // avatars come from (empty: none known).
    static HubCard _card(const BeingSummary &summary, const QString &avatarBase);

Q_SIGNALS:
    void serverChanged();
    void connectedChanged();
    void switchingChanged();
    void busyChanged();
    void nicknameChanged();
    void beingsChanged();
    void emptyTextChanged();

private:
    void setBusy(bool busy, const QString &status);
    void setServer(const QString &url, bool automatic);
    void setBeings(QList<BeingSummary> beings);
    void setSwitching(bool on);
    // Where avatar images come from: the server URL, else the seed of the label.
    QString avatarBase() const;
    QCoro::Task<> showSettings();
    QCoro::Task<> showCreate();
    QCoro::Task<> showBeing(QString beingId, QString title, bool owner);
    // Pushes a page and waits for it; its result, or nothing when the hub
    // itself has gone meanwhile. With `relist`, the hub, on top again, lists
    // its beings quietly unless a listing already ran while the page was up.
    QCoro::Task<std::optional<QVariant>> showPage(Route route, QObject *controller, bool relist = true);
    void relistUnlessDone(quint64 listingsBefore);

    // The controllers of the screens the hub's buttons open.
    QObject *makeBrowse();
    QObject *makeCreate();
    QObject *makeMap();
    QObject *makeSettings();
    QObject *makeSession(const QString &beingId, const QString &title, bool owner);

    Platform m_platform;
    OrvaneIdentity m_identity;
    Router *m_router;

    bool m_started = false;
    QString m_serverUrl;
    QString m_serverLabel = QStringLiteral("orvane-us");
    bool m_automatic = true;
    NodeSession m_session;
    std::optional<OrvaneNode> m_node;
    bool m_switching = false;
    // The user chose the server in the server list (not the first pick).
    bool m_chosen = false;
    quint64 m_picks = 0; // picks made from the server list
    // Listings started so far: a page that closes after one ran needs none.
    quint64 m_listings = 0;
    QList<BeingSummary> m_beings;
    GadgetList<HubCard> m_cards{this};
    bool m_busy = true;
    QString m_status;
    std::optional<QString> m_nickname;
};

} // namespace orvane
