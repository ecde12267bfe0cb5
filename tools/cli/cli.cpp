/*
 * Implements orvane-cli: run answers help and version, parses the arguments into Options, picks a
 * command coroutine by name, builds the desktop Platform for the chosen profile, sets up the node
 * list, and then awaits the command with a Context. Commands that talk to a node first unlock the
 * stored identity with a password from a file or the terminal, then connect to a node. Failures
 * travel as exceptions: UsageError ends with exit code 2 and a help hint, CliError and any other
 * exception with 1. "peer run" starts a PeerRunner and waits until a StopRequest fires, from
 * SIGINT/SIGTERM through a pipe, from the notification's Stop action, or from an account change.
 */
#include "cli.h"

#include "platform/desktop/desktop_base_platform.h"
#include "services/account/account_records.h"
#include "services/account/account_service.h"
#include "services/account/orvane_identity.h"
#include "services/errors.h"
#include "services/mesh/node_directory.h"
#include "services/mesh/node_session.h"
#include "services/mesh/provenance.h"
#include "services/node/being_id.h"
#include "services/node/orvane_node.h"
#include "services/peer/peer_config.h"
#include "services/peer/peer_core.h"
#include "services/peer/peer_runner.h"
#include "services/peer/shard_store.h"
#include "vault/crypto.h"
#include "vault/shard.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace orvane::cli {

namespace {

// Printed trimmed by run for -h, --help or no arguments at all.
const char *const kUsage = R"(usage: orvane-cli [--profile DIR] [--node URL]... [--password-file FILE] COMMAND

Commands:
  probe                          measure every known node and show the ranking
  create-account [NICKNAME]      create a new account on this profile and publish it
  pull-account NICKNAME [--replace-unbacked]
                                 sign in with a nickname or a full tag (name#xxxx)
                                 from the mesh; refuses to replace another
                                 identity on this profile that no reachable node
                                 has a copy of, unless --replace-unbacked is given
                                 (that identity is then lost for good unless you
                                 exported it)
  whoami                         print the public key and the sign-in tag
  beings                         list your beings
  create-being ID --name NAME --base TEXT
                                 create a being (TEXT is its core identity)
  talk ID TEXT                   say something to a being; prints the reply and image URLs
  history ID                     list a being's saved versions
  peer run                       lend this computer to the mesh as storage: hold shards for
                                 the profile's node until stopped (Ctrl-C, SIGTERM, or the
                                 notification's Stop button); prints each status line.
                                 The node is the one chosen in the app's "Be a peer"
                                 screen, or the first --node (which is then kept)
  peer status                    the shards held, their size, the cap, and whether a peer
                                 runs for this profile

Options:
  --profile DIR        use a separate profile (its own preferences and key store)
  --node URL           use this node (repeatable; replaces the known node list for this run)
  --password-file FILE read the password from FILE (without one final line break);
                       otherwise it is asked for on the terminal without echo
  -h, --help           show this help
  -v, --version        show the version
)";

// A failure whose text is printed as it stands.
struct CliError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // Lets callers build the message as a QString; it is stored as UTF-8 and printed back
    // unchanged by run.
    explicit CliError(const QString &m) : std::runtime_error(m.toStdString()) {}
};

// Marks a mistake in how the tool was called; run turns it into exit code 2 plus a pointer to
// --help, while CliError gives 1.
struct UsageError : std::runtime_error {
    explicit UsageError(const QString &m) : std::runtime_error(m.toStdString()) {}
};

// Each line is flushed, so a running peer's status lines appear at once even when stdout is a pipe
// or a file.
void out(const QString &text)
{
    std::cout << text.toStdString() << '\n' << std::flush;
}
void err(const QString &text)
{
    std::cerr << text.toStdString() << '\n' << std::flush;
}

// command is the first word that is not an option; every later plain word goes to positional.
// Options may come before or after the command, so "talk ID --name x hi" still sets name.
struct Options {
    std::optional<QString> profileDir;
    QStringList nodes;
    std::optional<QString> passwordFile;
    QString command;
    QStringList positional;
    QString name;
    QString base;
    bool replaceUnbacked = false;
};

Options parse(const QStringList &args)
{
    Options o;
    // Advances i past the value so the loop does not read it again; an option given as the last
    // argument throws. The value itself may start with "--".
    auto valueOf = [&](qsizetype &i) -> QString {
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("%1 needs a value").arg(args[i]));
        return args[++i];
    };
    bool onlyPositional = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Single-dash words are not options here ("-h" and "-v" are handled in run before
        // parsing), so they become the command or a positional word.
        if (!onlyPositional && a.startsWith(QLatin1String("--"))) {
            if (a == QLatin1String("--"))
                onlyPositional = true; // what follows is text, even if it starts with "--"
            else if (a == QLatin1String("--profile"))
                o.profileDir = valueOf(i);
            else if (a == QLatin1String("--node"))
                o.nodes.append(valueOf(i));
            else if (a == QLatin1String("--password-file"))
                o.passwordFile = valueOf(i);
            else if (a == QLatin1String("--name"))
                o.name = valueOf(i);
            else if (a == QLatin1String("--base"))
                o.base = valueOf(i);
            else if (a == QLatin1String("--replace-unbacked"))
                o.replaceUnbacked = true;
            else
                throw UsageError(QStringLiteral("unknown option %1").arg(a));
        } else if (o.command.isEmpty()) {
            o.command = a;
        } else {
            o.positional.append(a);
        }
    }
    return o;
}

// A password file holds one line; anything larger is not one.
constexpr qint64 kMaxPasswordFileBytes = 4096;

// The password file's bytes, refused (as ssh refuses a private key) when
// anyone but its owner may read or write it: whoever can read it can open the
// account. Read through one descriptor, so the checks and the bytes are of
// the same file.
QByteArray readPasswordFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // The descriptor is opened once and every later check and read uses it, so the file cannot be
    // swapped between the check and the read; O_CLOEXEC keeps it out of child processes.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw CliError(
            QStringLiteral("Cannot read the password file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Closes the descriptor on every way out, including each throw below.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closing{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw CliError(QStringLiteral("The password file %1 is not a plain file.").arg(path));
    // Any group or other permission bit refuses the file: 0640 fails, while 0600 and 0400 pass.
    if ((st.st_mode & 077) != 0)
        throw CliError(QStringLiteral("The password file %1 can be read or changed by others, and it opens your "
                                      "account. Make it yours alone: chmod 600 %1")
                           .arg(path));
    // fstat's size is only a first check; the file may grow before it is read, which the loop
    // below catches.
    if (st.st_size > kMaxPasswordFileBytes)
        throw CliError(QStringLiteral("The password file %1 is larger than 4 KiB; it should hold only the password, "
                                      "on one line.")
                           .arg(path));
    // The buffer is one byte larger than the limit, so a file that grew after fstat shows up as
    // got == 4097.
    QByteArray bytes(kMaxPasswordFileBytes + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        // A read interrupted by a signal is retried instead of being reported as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw CliError(
                QStringLiteral("Cannot read the password file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break;
        got += n;
    }
    // Reaching the extra byte means more than 4 KiB, even though fstat said otherwise.
    if (got > kMaxPasswordFileBytes) {
        // The buffer holds password bytes, so it is wiped before the error is thrown.
        vault::wipe(bytes);
        throw CliError(QStringLiteral("The password file %1 is larger than 4 KiB; it should hold only the password, "
                                      "on one line.")
                           .arg(path));
    }
    bytes.truncate(got);
    return bytes;
}

// The password: from the file (minus one final line break), or typed on the
// terminal without echo. Never from the command line or the environment.
QString readPassword(const Options &o, const QString &prompt)
{
    if (o.passwordFile) {
        QByteArray bytes = readPasswordFile(*o.passwordFile);
        // Only one final line break is removed: "pw\r\n" and "pw\n" give "pw", but "pw\n\n" keeps
        // one "\n".
        if (bytes.endsWith("\r\n"))
            bytes.chop(2);
        else if (bytes.endsWith('\n'))
            bytes.chop(1);
        QString password = QString::fromUtf8(bytes);
        vault::wipe(bytes);
        return password;
    }
    // The controlling terminal is opened directly, so the prompt works even when stdin or stdout
    // is redirected; with no terminal the user is told to use --password-file.
    FILE *tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        throw CliError(QStringLiteral("A password is needed: run in a terminal or use --password-file FILE"));
    termios saved{};
    const int fd = fileno(tty);
    // When tcgetattr fails, the line is still read but echo is left as it is.
    const bool isTerminal = tcgetattr(fd, &saved) == 0;
    // Silent before the prompt shows: switching echo off discards what was
    // typed until then, so nothing typed after the prompt may be lost (or
    // echoed).
    if (isTerminal) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fd, TCSAFLUSH, &silent);
    }
    std::fputs(prompt.toLocal8Bit().constData(), tty);
    std::fflush(tty);
    std::string line;
    // Reads up to the newline or end of input; the newline itself is not stored.
    for (int c = std::fgetc(tty); c != EOF && c != '\n'; c = std::fgetc(tty))
        line.push_back(char(c));
    if (isTerminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // Echo was off, so the user's Enter did not move the cursor; this newline does it.
    std::fputs("\n", tty);
    std::fclose(tty);
    // Drops a carriage return left by terminals that send CR LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString password = QString::fromStdString(line);
    // The std::string copy of the password is wiped; only the returned QString keeps it.
    vault::wipe(line);
    return password;
}

// Passed by value to each command coroutine, so each keeps its own copy across every suspension.
// nodes() reads the global directory list, which run may have replaced with the --node URLs.
struct Context {
    Options options;
    Platform platform;

    QStringList nodes() const { return NodeDirectory::current(); }
};

// For example "ana" and a discriminator "1a2b" give "ana#1a2b".
QString tagOf(const QString &nickname, const OrvaneIdentity &id)
{
    return nickname + QLatin1Char('#') + id.disc();
}

QCoro::Task<OrvaneIdentity> unlockProfile(Context ctx)
{
    // Peeked before any password is asked for, so a profile with no identity or an unencrypted one
    // fails without a prompt.
    const IdentityState state = co_await OrvaneIdentity::peek(ctx.platform.secureStore);
    if (state == IdentityState::None)
        throw CliError(QStringLiteral("No identity on this device — run create-account or pull-account first"));
    if (state == IdentityState::Legacy)
        throw CliError(QStringLiteral("Not an encrypted bundle — open the app once to secure your key"));
    QString typed = readPassword(ctx.options, QStringLiteral("password: "));
    // The typed copy is wiped as soon as the Password holds it.
    vault::Password password(typed);
    vault::wipe(typed);
    try {
        OrvaneIdentity id = co_await OrvaneIdentity::unlock(ctx.platform.secureStore, std::move(password));
        co_return id;
    } catch (const vault::AuthenticationError &) {
        throw CliError(QStringLiteral("Wrong password"));
    } catch (const std::exception &e) {
        // Not the password: the store or the bundle in it. Say which.
        throw CliError(QStringLiteral("Couldn't unlock: %1").arg(errorText(e)));
    }
}

// The node to talk to: the first one named on the command line, else the
// pinned node, else the best measured one; the others in failover order.
QCoro::Task<OrvaneNode> connect(Context ctx, OrvaneIdentity identity)
{
    QString first;
    // run has already replaced the directory with the --node URLs, so index 0 is the first one
    // named.
    if (!ctx.options.nodes.isEmpty()) {
        first = NodeDirectory::current().value(0);
    } else {
        // Measured also when a node is pinned: a failover then follows the ranking.
        auto choosing = NodeSession::pickBest(true);
        first = co_await choosing;
        if (auto pinned = NodeDirectory::readAffinity(ctx.platform.preferences))
            first = *pinned;
    }
    NodeSession session(std::move(identity), ctx.platform);
    // The session tries first and then the others; each failure it collects is printed on its own
    // indented line below.
    auto attempt = session.connect(first);
    const NodeSession::Result result = co_await attempt;
    if (result.node)
        co_return *result.node;
    throw CliError(QStringLiteral("Couldn't sign in to any node\n  ") + result.failures.join(QStringLiteral("\n  ")));
}

QCoro::Task<> probe(Context ctx)
{
    const QStringList urls = NodeDirectory::current();
    // Provenance checks start before the pings are awaited, so both run at once; they are awaited
    // afterwards so isVerified sees their results.
    auto checks = ProvenanceCheck::primeAll(urls);
    const ProbeMap probes = co_await NodeDirectory::pingAll();
    co_await checks;
    // The same check marks a row with ✓ and is handed to pickBest.
    const auto verified = &NodeSession::isVerified;
    for (const NodeProbe &p : probes) {
        const QString label = NodeDirectory::seedLabel(p.url).value_or(QString());
        // A probe with no time is shown as "down"; the effective time is added only for reachable
        // nodes.
        const QString ping = p.ms ? QStringLiteral("%1 ms").arg(*p.ms) : QStringLiteral("down");
        const QString load =
            p.loadScore ? QStringLiteral("load %1%").arg(*p.loadScore, 0, 'f', 0) : QStringLiteral("load ?");
        QString place = QStringList{p.region, p.city}.join(QStringLiteral(" / "));
        if (p.region.isEmpty() && p.city.isEmpty())
            place = QStringLiteral("?");
        out(QStringLiteral("%1 %2  %3  %4  %5%6%7")
                .arg(verified(p.url) ? QStringLiteral("✓") : QStringLiteral(" "), p.url.leftJustified(28),
                     ping.rightJustified(8), load.leftJustified(9), place,
                     label.isEmpty() ? QString() : QStringLiteral("  (") + label + QLatin1Char(')'),
                     p.reachable() ? QStringLiteral("  effective %1 ms").arg(NodeDirectory::effectiveMs(p), 0, 'f', 1)
                                   : QString()));
    }
    const QString best = NodeDirectory::pickBest(verified);
    out(best.isEmpty() ? QStringLiteral("best: none reachable") : QStringLiteral("best: %1").arg(best));
    // The "best" line is printed first, then the throw makes the exit code 1.
    if (best.isEmpty())
        throw CliError(QStringLiteral("No node answered"));
}

QCoro::Task<> createAccount(Context ctx)
{
    // Any stored identity, legacy ones included, refuses a new account on this profile.
    if (co_await OrvaneIdentity::peek(ctx.platform.secureStore) != IdentityState::None)
        throw CliError(QStringLiteral("This profile already holds an account; use another --profile"));
    const QString nickname = ctx.options.positional.value(0);
    // The nickname is checked before a password is asked for.
    if (const QString refusal = AccountService::validateNickname(nickname); !refusal.isEmpty())
        throw CliError(refusal);
    // The password's own rules are checked before a confirmation is asked for, so a too-short
    // password fails after one prompt.
    QString typed = readPassword(ctx.options, QStringLiteral("password (8+ chars): "));
    if (const QString refusal = AccountService::validatePassword(typed); !refusal.isEmpty())
        throw CliError(refusal);
    // A password from a file is not confirmed; only a typed one is asked twice.
    if (!ctx.options.passwordFile) {
        QString confirm = readPassword(ctx.options, QStringLiteral("confirm password: "));
        const QString refusal = AccountService::validateConfirmation(typed, confirm);
        vault::wipe(confirm);
        if (!refusal.isEmpty())
            throw CliError(refusal);
    }
    vault::Password password(typed);
    vault::wipe(typed);
    try {
        auto creating =
            AccountService::createAccount(ctx.platform.secureStore, nickname, std::move(password), ctx.nodes());
        const AccountService::Created created = co_await creating;
        // A failed publish is only a warning: the account exists locally and the command still
        // ends with code 0.
        if (!created.published)
            err(QStringLiteral("Couldn't reach a node to publish — saved locally"));
        out(QStringLiteral("Signed in as: %1").arg(tagOf(created.nickname, created.identity)));
    } catch (const std::exception &e) {
        throw CliError(QStringLiteral("Couldn't create account: %1").arg(errorText(e)));
    }
}

QCoro::Task<> pullAccount(Context ctx)
{
    const QString nickname = ctx.options.positional.value(0).trimmed();
    if (nickname.isEmpty())
        throw UsageError(QStringLiteral("pull-account needs a NICKNAME"));
    QString password = readPassword(ctx.options, QStringLiteral("password: "));
    if (password.isEmpty())
        throw CliError(QStringLiteral("Need nickname and password"));
    // The catch order matters: a CliError is rethrown unchanged so its refusal text is not turned
    // into the generic message below, a StateError keeps its message, and any other failure is
    // reported without saying whether the name or the password was wrong.
    try {
        const QStringList nodes = ctx.nodes();
        // A full tag ("name#xxxx") names one account; a bare nickname may name several.
        AccountRecords::PulledAccount account = co_await AccountRecords::openForSignIn(nickname, nodes, password);
        // An identity that exists only on this profile is not overwritten unasked.
        if (!ctx.options.replaceUnbacked &&
            co_await AccountRecords::replacingLosesIdentity(ctx.platform.secureStore, account, password, nodes))
            throw CliError(QStringLiteral("This profile holds another identity that no reachable node has a copy of; "
                                          "replacing it would lose it for good unless you exported it. Nothing was "
                                          "changed. Run again with --replace-unbacked to replace it anyway."));
        // Copied before account is moved into keepPulled, which leaves account unusable
        // afterwards.
        const QString found = account.nickname;
        const OrvaneIdentity id =
            co_await AccountRecords::keepPulled(ctx.platform.secureStore, std::move(account), password);
        // The handle is saved only after the pulled identity was kept; whoami reads it back.
        co_await AccountRecords::saveHandle(ctx.platform.secureStore, found);
        out(QStringLiteral("Signed in as: %1").arg(tagOf(found, id)));
    } catch (const CliError &) {
        throw;
    } catch (const StateError &e) {
        throw CliError(e.message());
    } catch (const std::exception &) {
        throw CliError(QStringLiteral("Wrong password, or no account by that name"));
    }
}

QCoro::Task<> whoami(Context ctx)
{
    const OrvaneIdentity id = co_await unlockProfile(ctx);
    // Prefers the saved handle; without one, the identity's own handle is shown.
    const QString nickname = (co_await AccountRecords::savedHandle(ctx.platform.secureStore)).value_or(id.handle());
    out(id.pubHex());
    out(tagOf(nickname, id));
}

// A missing ID is a usage error (exit 2); an ID that normalizeBeingId refuses becomes a CliError
// with its text (exit 1).
QString beingIdArg(const Options &o, const char *command)
{
    const QString typed = o.positional.value(0);
    if (typed.isEmpty())
        throw UsageError(QStringLiteral("%1 needs a being ID").arg(QLatin1String(command)));
    try {
        return normalizeBeingId(typed);
    } catch (const std::exception &e) {
        throw CliError(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> beings(Context ctx)
{
    const OrvaneIdentity id = co_await unlockProfile(ctx);
    const OrvaneNode node = co_await connect(ctx, id);
    const QList<BeingSummary> list = co_await node.beings();
    if (list.isEmpty()) {
        out(QStringLiteral("No beings yet on %1").arg(node.base()));
        co_return;
    }
    for (const BeingSummary &b : list)
        out(QStringLiteral("%1  %2  [%3]").arg(b.beingId.leftJustified(24), b.name, b.role));
}

QCoro::Task<> createBeing(Context ctx)
{
    // The arguments are checked before the profile is unlocked, so a usage mistake never asks for
    // a password.
    const QString beingId = beingIdArg(ctx.options, "create-being");
    const QString name = ctx.options.name.trimmed();
    const QString base = ctx.options.base.trimmed();
    if (name.isEmpty() || base.isEmpty())
        throw UsageError(QStringLiteral("create-being needs --name NAME and --base TEXT"));
    const OrvaneIdentity id = co_await unlockProfile(ctx);
    const OrvaneNode node = co_await connect(ctx, id);
    co_await node.create(beingId, BeingSeed{name, base, 12, 12, 12});
    out(QStringLiteral("Created %1 on %2").arg(beingId, node.base()));
}

QCoro::Task<> talk(Context ctx)
{
    const QString beingId = beingIdArg(ctx.options, "talk");
    // Every positional word after the ID is joined with single spaces: talk ID hello there sends
    // "hello there".
    const QString text = ctx.options.positional.mid(1).join(QLatin1Char(' '));
    if (text.trimmed().isEmpty())
        throw UsageError(QStringLiteral("talk needs some TEXT"));
    const OrvaneIdentity id = co_await unlockProfile(ctx);
    const OrvaneNode node = co_await connect(ctx, id);
    const TalkResult result = co_await node.talk(beingId, text);
    out(result.reply);
    for (const QString &url : result.images)
        out(url);
}

QCoro::Task<> history(Context ctx)
{
    const QString beingId = beingIdArg(ctx.options, "history");
    const OrvaneIdentity id = co_await unlockProfile(ctx);
    const OrvaneNode node = co_await connect(ctx, id);
    const auto versions = co_await node.history(beingId);
    if (versions.isEmpty()) {
        out(QStringLiteral("No saved versions"));
        co_return;
    }
    for (const VersionEntry &v : versions)
        out(QStringLiteral("v%1  %2  %3%4")
                .arg(v.version ? QString::number(*v.version) : QStringLiteral("?"))
                .arg(v.ts, v.locked ? QStringLiteral("🔒 ") : QString(), v.message));
}

// ---- the storage peer ----

// SIGINT and SIGTERM end a running peer cleanly: the handler only writes a
// byte to a pipe, and the event loop picks it up.
class StopSignals : public QObject {
    Q_OBJECT
public:
    // The pipe is static because the signal handler is a captureless lambda, which can reach only
    // static state. If pipe() fails, no notifier or handler is installed and both signals keep
    // their previous action.
    StopSignals()
    {
        if (::pipe(s_pipe) != 0)
            return;
        m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            // Takes one byte from the pipe per activation, then emits received.
            [[maybe_unused]] const auto n = ::read(s_pipe[0], &byte, 1);
            Q_EMIT received();
        });
        struct sigaction action {};
        // The handler only calls write on the pipe, one of the calls allowed inside a signal
        // handler; all other work happens later in the event loop.
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto n = ::write(s_pipe[1], &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        // SA_RESTART restarts system calls the signal interrupts instead of failing them with
        // EINTR.
        action.sa_flags = SA_RESTART;
        // The previous actions are kept so the destructor can restore them.
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~StopSignals() override
    {
        // The old handlers are restored before the pipe is closed, so a later signal never writes
        // to a closed descriptor.
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        delete m_notifier;
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
    }

Q_SIGNALS:
    void received();

private:
    static inline int s_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

// Tells the peer to stop, from wherever the request comes.
class StopRequest : public QObject {
    Q_OBJECT
public:
    // Emits requested at most once, however many sources ask; isRequested lets a waiter skip
    // waiting when the request came before it started to wait.
    void request()
    {
        if (m_requested)
            return;
        m_requested = true;
        Q_EMIT requested();
    }
    bool isRequested() const { return m_requested; }

Q_SIGNALS:
    void requested();

private:
    bool m_requested = false;
};

// The status line of a headless peer whose account changed under it and that
// has no password file to open the new one with: it stops.
const QString kAccountChangedNote =
    QStringLiteral("locked — the account on this profile changed; start the peer again with its password");

// The headless peer follows the account stored on the profile: once it
// changes (a new password, another account) the identity it started with is
// dropped. It is found again from the password file, read afresh, and tried
// again only when the file or the stored bundle changed; without a file the
// peer stops.
PeerCore::Unlocker passwordUnlocker(Context ctx)
{
    // The inputs digest decides when unlock is retried, and unlock produces the identity or
    // nothing.
    PeerCore::Unlocker unlocker;
    const std::optional<QString> file = ctx.options.passwordFile;
    const SecureStorePtr store = ctx.platform.secureStore;
    unlocker.inputs = [store, file]() -> QCoro::Task<QByteArray> {
        QByteArray digest = co_await PeerCore::storedIdentityDigest(store);
        if (file) {
            try {
                QByteArray bytes = readPasswordFile(*file);
                // Only the SHA-256 of the file's bytes joins the digest, so the password itself is
                // not kept; an edit to the file changes the digest.
                digest += vault::sha256(bytes);
                vault::wipe(bytes);
            } catch (const CliError &e) {
                // A refused file is tried again once it changes (chmod 600).
                digest += QByteArray(e.what());
            }
        }
        co_return digest;
    };
    // Without a password file, nothing can be unlocked and the peer gets nothing. With one, any
    // failure is logged with a timestamp and also yields nothing.
    unlocker.unlock = [ctx]() -> QCoro::Task<std::optional<OrvaneIdentity>> {
        if (!ctx.options.passwordFile)
            co_return std::nullopt;
        try {
            // The prompt is empty because readPassword reads the file here and never asks on the
            // terminal.
            QString typed = readPassword(ctx.options, QString());
            vault::Password password(typed);
            vault::wipe(typed);
            OrvaneIdentity id = co_await OrvaneIdentity::unlock(ctx.platform.secureStore, std::move(password));
            co_return id;
        } catch (const std::exception &e) {
            err(QStringLiteral("%1  %2").arg(QDateTime::currentDateTime().toString(Qt::ISODate), errorText(e)));
            co_return std::nullopt;
        }
    };
    // Without a file the note is exactly kAccountChangedNote, which peerRun compares against each
    // status line to stop the peer.
    unlocker.lockedNote = ctx.options.passwordFile
                              ? QStringLiteral("locked — the account on this profile changed and the password file "
                                               "does not open it; put its password in the file")
                              : kAccountChangedNote;
    // This process's session still holds the account it started with.
    unlocker.takeSessionIdentity = false;
    return unlocker;
}

QCoro::Task<> peerRun(Context ctx)
{
    // Unlocked before the profile lock, so a wrong password ends here without touching the peer
    // settings.
    const OrvaneIdentity id = co_await unlockProfile(ctx);
    // What the profile held when it was opened: the peer follows it.
    auto digesting = PeerCore::storedIdentityDigest(ctx.platform.secureStore);
    // The stored identity's digest at start; runner.start gets it as the baseline for noticing
    // that the account changed.
    const QByteArray digest = co_await digesting;
    const PreferenceStorePtr prefs = ctx.platform.preferences;
    // The peer id is derived from the identity's public key.
    const QString peerId = PeerCore::localPeerId(id.pubHex());

    PeerRunner runner(QStringLiteral("pc-"), ctx.platform, passwordUnlocker(ctx));
    // The profile's peer settings are this peer's only once no other peer
    // runs for the profile: a refused second one changes nothing.
    if (!runner.lockProfile())
        throw CliError(runner.error());
    // A node named on the command line becomes the peer's node; else the
    // one chosen in the app stays.
    const QString node = ctx.options.nodes.isEmpty() ? prefs->getString(PeerConfig::nodeUrlKey).value_or(QString())
                                                     : ctx.options.nodes.first();
    // The node and peer id are written only once lockProfile has succeeded.
    co_await PeerConfig::save(prefs, node, peerId);
    // Only a warning: the peer still starts without a usable node.
    if (cleanNodeUrl(node).isEmpty())
        err(QStringLiteral("No node is chosen for the peer yet: switch \"Hold shards\" on once in the app, or pass "
                           "--node URL."));

    StopRequest stop;
    StopSignals osSignals;
    // Both signals end in the same StopRequest as the notification's Stop button.
    QObject::connect(&osSignals, &StopSignals::received, &stop, &StopRequest::request);

    const NotifierPtr notifier = ctx.platform.notifier;
    // Stays false when the platform has no notifier or it is not available; then no notifications
    // are shown and no Stop button is offered.
    bool notifying = false;
    if (notifier) {
        auto checking = notifier->isAvailable();
        notifying = co_await checking;
    }
    if (notifying) {
        // The action callback may be called after stop is gone; the QPointer is then null and the
        // call does nothing.
        QPointer<StopRequest> guard(&stop);
        notifier->onAction([guard](const QString &key) {
            if (guard && key == QLatin1String(Notifier::StopAction))
                guard->request();
        });
    }
    bool accountChanged = false;
    QObject::connect(&runner, &PeerRunner::statusChanged,
                     [notifier, notifying, &stop, &accountChanged](const QString &line) {
                         // Every status line is printed with a timestamp and, when notifications
                         // work, also shown as one.
                         out(QStringLiteral("%1  %2").arg(QDateTime::currentDateTime().toString(Qt::ISODate), line));
                         if (notifying)
                             notifier->show(QStringLiteral("ORVANE peer"), line);
                         // This note is the one passwordUnlocker sets when it has no password
                         // file, so only then does an account change end the run.
                         if (line == kAccountChangedNote) {
                             accountChanged = true;
                             stop.request();
                         }
                     });

    // Starts with the identity and the baseline digest; a refusal ends the command with the
    // runner's error.
    if (!runner.start(id, digest))
        throw CliError(runner.error());
    // The check avoids waiting forever when a stop was requested while the runner was starting.
    if (!stop.isRequested())
        co_await qCoro(&stop, &StopRequest::requested);
    out(QStringLiteral("%1  stopping…").arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
    auto stopping = runner.stop();
    // The runner is fully stopped before the notification action is cleared and the notification
    // closed.
    co_await stopping;
    if (notifying) {
        notifier->onAction({});
        notifier->close();
    }
    out(QStringLiteral("%1  stopped").arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
    // After a clean stop, an account change still makes the exit code 1.
    if (accountChanged)
        throw CliError(QStringLiteral("The account on this profile changed while the peer ran. Start it again with "
                                      "that account's password (or give it --password-file FILE to follow changes)."));
}

QCoro::Task<> peerStatus(Context ctx)
{
    const PreferenceStorePtr prefs = ctx.platform.preferences;
    // Read from the preferences only, so status needs no password.
    const QString peerId = prefs->getString(PeerConfig::peerIdKey).value_or(QString());
    const QString node = prefs->getString(PeerConfig::nodeUrlKey).value_or(QString());
    const qint64 cap = co_await PeerConfig::maxBytes(prefs);
    // Stays default-constructed when there is no peer id or no shard folder yet.
    ShardStore::Totals held;
    if (!peerId.isEmpty()) {
        try {
            // shardDir throws for an id that is not one plain folder name; the catch below treats
            // that as nothing held.
            const QString dir = vault::shardDir(ctx.platform.paths->documentsDir(), peerId);
            // Counted as the cap counts them: what they occupy on disk.
            if (QFileInfo(dir).isDir()) {
                const std::shared_ptr<ShardStore> store = ShardStore::at(dir);
                auto counting = store->refresh();
                held = co_await counting;
            }
        } catch (const std::exception &) {
            // A stored id that is no plain folder name holds nothing.
        }
    }
    // Bytes to megabytes of 1048576 bytes, one decimal: 5242880 gives "5.0".
    const auto mb = [](qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); };
    out(QStringLiteral("peer id: %1").arg(peerId.isEmpty() ? QStringLiteral("(none yet)") : peerId));
    out(QStringLiteral("node:    %1").arg(node.isEmpty() ? QStringLiteral("(none chosen)") : node));
    out(QStringLiteral("held:    %1 shards, %2 MB on disk (%3 bytes)")
            .arg(held.count)
            .arg(mb(held.diskBytes))
            .arg(held.diskBytes));
    out(QStringLiteral("cap:     %1 MB (%2 bytes)").arg(mb(cap)).arg(cap));
    out(QStringLiteral("running: %1")
            .arg(PeerRunner::profileBusy(ctx.platform.paths) ? QStringLiteral("yes") : QStringLiteral("no")));
}

QCoro::Task<> peer(Context ctx)
{
    // The first positional word picks the peer subcommand; any other word is a usage error.
    const QString what = ctx.options.positional.value(0);
    if (what == QLatin1String("run")) {
        co_await peerRun(ctx);
    } else if (what == QLatin1String("status")) {
        co_await peerStatus(ctx);
    } else {
        throw UsageError(what.isEmpty() ? QStringLiteral("peer needs run or status")
                                        : QStringLiteral("unknown peer command %1").arg(what));
    }
}

} // namespace

QCoro::Task<int> run(QStringList args)
{
    // The raw arguments are searched, so -h anywhere, even after "--" or inside talk text, shows
    // help. No arguments exit with 2, an explicit help request with 0.
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help")) || args.isEmpty()) {
        out(QString::fromUtf8(kUsage).trimmed());
        co_return args.isEmpty() ? 2 : 0;
    }
    if (args.contains(QStringLiteral("-v")) || args.contains(QStringLiteral("--version"))) {
        out(QStringLiteral("orvane-cli %1").arg(QStringLiteral(ORVANE_VERSION)));
        co_return 0;
    }
    try {
        Context ctx;
        // Parsed inside the try, so a parse error becomes exit code 2 with the help hint.
        ctx.options = parse(args);
        using Command = QCoro::Task<> (*)(Context);
        static const QHash<QString, Command> commands{
            {QStringLiteral("probe"), probe},
            {QStringLiteral("create-account"), createAccount},
            {QStringLiteral("pull-account"), pullAccount},
            {QStringLiteral("whoami"), whoami},
            {QStringLiteral("beings"), beings},
            {QStringLiteral("create-being"), createBeing},
            {QStringLiteral("talk"), talk},
            {QStringLiteral("history"), history},
            {QStringLiteral("peer"), peer},
        };
        // An unknown name gives a null pointer, which the next check turns into a usage error.
        const Command command = commands.value(ctx.options.command);
        if (!command)
            throw UsageError(ctx.options.command.isEmpty()
                                 ? QStringLiteral("no command given")
                                 : QStringLiteral("unknown command %1").arg(ctx.options.command));
        // The command was checked first, so an unknown command never opens or creates a profile.
        const Profile profile =
            ctx.options.profileDir ? Profile::at(*ctx.options.profileDir) : Profile::defaultProfile();
        ctx.platform = co_await makeDesktopBasePlatform(profile);
        if (ctx.options.nodes.isEmpty()) {
            // Without --node, the node list comes from what the profile's preferences hold.
            co_await NodeDirectory::load(ctx.platform.preferences);
        } else {
            // Only the named nodes: no list learned from elsewhere (a refresh
            // finishing later would replace them) and no other seed to fall
            // back on. A named seed keeps its label.
            QList<SeedNode> named;
            // Keeps only seeds whose URL equals a cleaned --node URL, so a named seed keeps its
            // label and no unnamed seed remains as a fallback.
            for (const SeedNode &seed : NodeDirectory::seeds())
                for (const QString &url : std::as_const(ctx.options.nodes))
                    if (cleanNodeUrl(url) == seed.url)
                        named.append(seed);
            NodeDirectory::setSeeds(named);
            NodeDirectory::replaceCurrent(ctx.options.nodes);
        }
        // The command runs with the platform and node list set up above.
        co_await command(ctx);
        // Once per profile, after the command's own output: where the key is
        // kept when this machine has no keyring.
        if (const QString notice = takeSecureStoreNotice(ctx.platform); !notice.isEmpty())
            err(notice);
        co_return 0;
    } catch (const UsageError &e) {
        err(QStringLiteral("orvane-cli: %1").arg(QString::fromUtf8(e.what())));
        err(QStringLiteral("Try 'orvane-cli --help'."));
        co_return 2;
    } catch (const CliError &e) {
        err(QString::fromUtf8(e.what()));
        co_return 1;
    } catch (const std::exception &e) {
        // Any other exception is printed through errorText with exit code 1.
        err(errorText(e));
        co_return 1;
    }
}

} // namespace orvane::cli

#include "cli.moc"
