#pragma once

#include "platform/local_auth.h"

#include <QDBusConnection>
#include <QVariantMap>

#include <chrono>
#include <memory>

namespace orvane {

// The app lock's prompt on a Linux desktop: polkit asks the user for their
// own login password (or whatever the system's PAM stack takes instead, such
// as a fingerprint) through the desktop's authentication agent, for an action
// of ours that the package installs (data/polkit/org.orvane.client.policy,
// "auth_self": the user's own credentials, never an administrator's, and
// never remembered between checks).
//
// The subject is this process ("unix-process": pid, start time and uid).
// polkit finds the session, and so the agent that shows the dialog, from
// the process; the start time keeps a later process that reuses our pid from
// passing for us. A "unix-session" subject would have meant first asking
// logind which session we are in, and would have named the whole session
// rather than the program that asks.
//
// Every call is asynchronous with a deadline. A desktop without a system bus
// or without polkit, or where our action is not installed, is "unsupported"
// after one quick call (or none), and the app falls back to its password.
class PolkitLocalAuth : public LocalAuth {
public:
    static constexpr const char *Service = "org.freedesktop.PolicyKit1";
    static constexpr const char *Path = "/org/freedesktop/PolicyKit1/Authority";
    static constexpr const char *Interface = "org.freedesktop.PolicyKit1.Authority";
    static constexpr const char *ActionId = "org.orvane.client.unlock";
    // What a check ends with when CancelCheckAuthorization withdrew it.
    static constexpr const char *CancelledError = "org.freedesktop.PolicyKit1.Error.Cancelled";
    // CheckAuthorization's flag that lets polkit ask the user.
    static constexpr quint32 AllowUserInteraction = 1;

    struct Deadlines {
        // The check without a prompt that tells whether a prompt can come.
        std::chrono::milliseconds probe = std::chrono::seconds(3);
        // The prompt: the user reads it, types, maybe retries a typo.
        std::chrono::milliseconds prompt = std::chrono::minutes(2);
    };

    explicit PolkitLocalAuth(QDBusConnection systemBus = QDBusConnection::systemBus());
    PolkitLocalAuth(QDBusConnection systemBus, Deadlines deadlines);

    // True where polkit answers, knows our action and would let this session
    // pass (at once or after a prompt). Found by a check of our action that
    // may not prompt: polkit tells "challenge" exactly when a prompt would
    // decide, refuses an action that is not installed, and says "no" in a
    // session the policy leaves out (a remote one).
    //
    // Once true it stays true for the life of the object: the app treats
    // "no prompt" as "nothing to confirm" (and a confirmation dialog shown
    // for the prompt asks for no password), so polkit failing or going
    // silent later must fail the prompt, not take it away.
    QCoro::Task<bool> isSupported() override;
    // The agent's dialog shows the action's own message: polkit takes no text
    // from an unprivileged caller, so `reason` is not shown. The options are
    // the agent's business too (which credentials PAM takes, its dialogs).
    // A dismissed dialog, a withdrawn check and the deadline are Cancelled;
    // a refusal (or no agent to ask) is Failed; polkit failing throws.
    QCoro::Task<Outcome> authenticate(QString reason, Options options) override;
    Kind kind() const override { return Kind::SystemPassword; }

    // The subject polkit is asked about: ("unix-process", {pid, start-time, uid}).
    static QVariantMap processDetails();

private:
    QDBusConnection m_bus;
    Deadlines m_deadlines;
    std::shared_ptr<bool> m_seenSupported = std::make_shared<bool>(false);
};

} // namespace orvane
