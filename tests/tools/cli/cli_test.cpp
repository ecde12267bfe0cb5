// The command-line companion end to end: each command is a real process with
// its own profile directory, talking to a development node over loopback.
#include "devnode.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// What one finished orvane-cli run left behind: its exit code and its whole stdout and stderr,
// decoded as UTF-8.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// One development node per test, in this process on a free loopback port, plus three temporary
// folders: the node's data, the CLI profiles (one subfolder per profile name) and the files such
// as password files.
class CliFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        orvane::devnode::NodeConfig cfg;
        // Port 0 lets a free port be chosen at start; url() reads the real one back.
        cfg.port = 0;
        cfg.dataDir = m_nodeDir.path().toStdString();
        cfg.quiet = true;
        cfg.threads = 8;
        cfg.pollWaitSeconds = 1;
        cfg.admin = true; // which peers registered
        m_node = std::make_unique<orvane::devnode::DevNode>(cfg);
        m_node->start();
        // The default password file of cli(); its content ends in one line break, which the "one
        // line break" case shows is taken off.
        writeFile(QStringLiteral("pw"), "correct horse 1\n");
    }
    void TearDown() override { m_node->stop(); }

    QString url() const { return QString::fromStdString(m_node->url()); }

    // Each call truncates and rewrites the file, which lets a test change a password file while a
    // peer runs; it hands back the full path for use in arguments and messages.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        // A password file must be its owner's alone, or it is refused.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    // Starts `peer run` on a profile with the password file; no desktop
    // session here, so the peer only prints.
    void startPeer(QProcess &p, const QString &profile, const QString &passwordFile = QStringLiteral("pw"))
    {
        // ORVANE_CLI_BIN is the path of the command-line binary under test.
        p.setProgram(QStringLiteral(ORVANE_CLI_BIN));
        p.setArguments({QStringLiteral("--profile"), m_profiles.filePath(profile), QStringLiteral("--node"), url(),
                        QStringLiteral("--password-file"), m_files.filePath(passwordFile), QStringLiteral("peer"),
                        QStringLiteral("run")});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        p.setProcessEnvironment(env);
        // Standard input from the null device, so any read from it meets end of file at once
        // instead of waiting.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start();
    }
    // Reads the peer's output until a line contains `text`; all of it so far.
    static QString readUntil(QProcess &p, QString &seen, const QString &text)
    {
        // At most 600 waits of up to 100 ms each, about a minute, ending early once the text has
        // appeared or the process has exited; `seen` keeps growing across calls, so callers clear
        // it when they want only new output.
        for (int i = 0; i < 600 && !seen.contains(text) && p.state() != QProcess::NotRunning; ++i) {
            p.waitForReadyRead(100);
            seen += QString::fromUtf8(p.readAllStandardOutput());
        }
        // One last read picks up what was written between the final wait and the loop's end.
        seen += QString::fromUtf8(p.readAllStandardOutput());
        return seen;
    }
    // Whether the node has seen a peer of this id register.
    bool nodeKnowsPeer(const QString &peerId) const
    {
        // A failed request (a null answer) and any status other than 200 both count as not known;
        // peer ids take the form "pc-" followed by the first 12 characters of the key, as built in
        // HeadlessPeerFollowsTheAccountOnItsProfile.
        httplib::Client admin(m_node->url());
        const auto answer = admin.Get("/admin/peer/" + peerId.toStdString());
        return answer && answer->status == 200;
    }

    // Runs orvane-cli with a profile, the node and a password file.
    Result cli(const QString &profile, QStringList args, const QString &passwordFile = QStringLiteral("pw"))
    {
        // An empty passwordFile leaves out --password-file altogether, so that run has no password
        // at all; status and probe are run this way.
        QStringList full{QStringLiteral("--profile"), m_profiles.filePath(profile), QStringLiteral("--node"), url()};
        if (!passwordFile.isEmpty())
            full << QStringLiteral("--password-file") << m_files.filePath(passwordFile);
        full += args;
        return runRaw(full);
    }

    // Waits up to two minutes for the process to end, then takes the exit code and both output
    // streams.
    Result runRaw(const QStringList &args)
    {
        QProcess p;
        p.setProgram(QStringLiteral(ORVANE_CLI_BIN));
        p.setArguments(args);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start();
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Declared before m_node, so they are destroyed after it and the node's data folder outlives
    // the node.
    QTemporaryDir m_nodeDir, m_profiles, m_files;
    std::unique_ptr<orvane::devnode::DevNode> m_node;
};

// A node that offers a sign-in challenge shaped like an access grant, and
// answers everything else with JSON nested 30,000 levels deep (60 KB, inside
// every answer's size cap). It counts what it was sent.
class HostileNode {
public:
    HostileNode()
    {
        // The grant's quotes are escaped because it is embedded as the string value of "challenge"
        // in the answer below.
        const std::string grantForm =
            R"({\"being\":\"atlas\",\"capability\":\"push\",\"expires\":1731536000,\"subject\":\"ab\"})";
        m_server.Post("/auth/challenge", [this, grantForm](const httplib::Request &, httplib::Response &res) {
            // Counted so that a test can tell the client did ask for a challenge, while the login
            // counter shows whether a signature followed.
            ++challenges;
            res.set_content("{\"challenge\":\"" + grantForm + "\"}", "application/json");
        });
        m_server.Post("/auth/login", [this](const httplib::Request &, httplib::Response &res) {
            ++logins;
            res.set_content(R"({"token":"t"})", "application/json");
        });
        // Each deep value is 60,000 bytes of brackets; the answer carries two of them, under
        // "payload" and "nodes".
        const std::string deep = std::string(30000, '[') + std::string(30000, ']');
        const std::string answer = R"({"ok":true,"payload":)" + deep + R"(,"nodes":)" + deep + "}";
        auto any = [answer](const httplib::Request &, httplib::Response &res) {
            res.set_content(answer, "application/json");
        };
        // Every path not matched by the two auth routes gets the same deep answer, whatever was
        // asked.
        m_server.Get(".*", any);
        m_server.Post(".*", any);
        // Binding before the thread starts makes m_port known as soon as the constructor runs.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Spins until the server listens, so url() answers before the constructor returns.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~HostileNode()
    {
        // stop() ends listen_after_bind, which lets the thread finish, so the join that follows
        // completes.
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Atomic because the server's handlers run on their own threads while the test reads the
    // counts.
    std::atomic<int> challenges{0};
    std::atomic<int> logins{0};

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace

// Neither a signed-in command nor the headless peer signs a challenge that is
// shaped like a signed record, and a node's deep answers crash nothing.
TEST_F(CliFlow, AHostileNodeGetsNoSignatureAndCrashesNothing)
{
    // Alice is created on the real node first, so the profile holds an identity the hostile node
    // could try to get signatures from.
    ASSERT_EQ(cli(QStringLiteral("a"), {QStringLiteral("create-account"), QStringLiteral("alice")}).code, 0);
    HostileNode hostile;
    const QStringList profile{QStringLiteral("--profile"),       m_profiles.filePath(QStringLiteral("a")),
                              QStringLiteral("--node"),          hostile.url(),
                              QStringLiteral("--password-file"), m_files.filePath(QStringLiteral("pw"))};

    // beings has to sign in, so it meets the grant-shaped challenge and must exit with 1.
    const Result beings = runRaw(profile + QStringList{QStringLiteral("beings")});
    EXPECT_EQ(beings.code, 1) << beings.err.toStdString();
    EXPECT_TRUE(beings.err.contains(QStringLiteral("form of a signed record"))) << beings.err.toStdString();
    EXPECT_GE(hostile.challenges.load(), 1);

    // probe signs nothing, so it succeeds even though every answer is deeply nested, and lists the
    // hostile node's address.
    const Result probed = runRaw(profile + QStringList{QStringLiteral("probe")});
    EXPECT_EQ(probed.code, 0) << probed.err.toStdString();
    EXPECT_TRUE(probed.out.contains(hostile.url())) << probed.out.toStdString();

    QProcess peer;
    peer.setProgram(QStringLiteral(ORVANE_CLI_BIN));
    peer.setArguments(profile + QStringList{QStringLiteral("peer"), QStringLiteral("run")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    peer.setProcessEnvironment(env);
    peer.setStandardInputFile(QProcess::nullDevice());
    // Counted before the peer starts, so the check below proves the peer itself asked for a
    // challenge.
    const int before = hostile.challenges.load();
    peer.start();
    QString seen;
    // Reads until the peer reports a sign-in attempt, for at most about a minute.
    for (int i = 0; i < 600 && !seen.contains(QStringLiteral("signing in… (")); ++i) {
        peer.waitForReadyRead(100);
        seen += QString::fromUtf8(peer.readAllStandardOutput());
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("signing in… ("))) << seen.toStdString();
    EXPECT_GT(hostile.challenges.load(), before);
    // terminate() sends SIGTERM; a NormalExit shows the peer stopped on the signal rather than
    // crashing on the deep answers.
    peer.terminate();
    ASSERT_TRUE(peer.waitForFinished(20000));
    EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
    // No command and no peer run sent a login, so none of them signed the challenge.
    EXPECT_EQ(hostile.logins.load(), 0);
}

TEST_F(CliFlow, AccountMovesToASecondProfileByNickname)
{
    const Result created = cli(QStringLiteral("a"), {QStringLiteral("create-account"), QStringLiteral("alice")});
    ASSERT_EQ(created.code, 0) << created.err.toStdString();
    ASSERT_TRUE(created.out.startsWith(QStringLiteral("Signed in as: alice#"))) << created.out.toStdString();
    // The tag is everything after the prefix, such as "alice#" followed by its disc.
    const QString tag = created.out.trimmed().mid(QStringLiteral("Signed in as: ").size());

    // No keyring in these runs: the first command says where the key went,
    // once per profile.
    const QString notice = QStringLiteral("No system keyring was found");
    EXPECT_TRUE(created.err.contains(notice)) << created.err.toStdString();

    const Result who = cli(QStringLiteral("a"), {QStringLiteral("whoami")});
    ASSERT_EQ(who.code, 0) << who.err.toStdString();
    EXPECT_FALSE(who.err.contains(notice)) << who.err.toStdString();
    // whoami prints two lines: the 64-character key and the tag.
    const QStringList lines = who.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 64);
    // The tag's disc is taken from the start of the key.
    EXPECT_TRUE(lines[0].startsWith(tag.section(QLatin1Char('#'), 1)));
    EXPECT_EQ(lines[1], tag);

    // A profile with no account pulls alice by nickname alone and ends up with the same key and
    // tag.
    const Result pulled = cli(QStringLiteral("b"), {QStringLiteral("pull-account"), QStringLiteral("alice")});
    ASSERT_EQ(pulled.code, 0) << pulled.err.toStdString();
    EXPECT_EQ(pulled.out.trimmed(), QStringLiteral("Signed in as: ") + tag);
    EXPECT_EQ(cli(QStringLiteral("b"), {QStringLiteral("whoami")}).out, who.out);

    // A profile that holds an account is never overwritten by a new one.
    const Result again = cli(QStringLiteral("a"), {QStringLiteral("create-account")});
    // Exit 1, and the whoami that follows shows the first account untouched.
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(cli(QStringLiteral("a"), {QStringLiteral("whoami")}).out, who.out);
}

TEST_F(CliFlow, PullAccountTakesAFullTag)
{
    const Result created = cli(QStringLiteral("a"), {QStringLiteral("create-account"), QStringLiteral("alice")});
    ASSERT_EQ(created.code, 0) << created.err.toStdString();
    const QString tag = created.out.trimmed().mid(QStringLiteral("Signed in as: ").size());

    // The full tag, disc included, is accepted as well as the bare nickname.
    const Result pulled = cli(QStringLiteral("b"), {QStringLiteral("pull-account"), tag});
    ASSERT_EQ(pulled.code, 0) << pulled.err.toStdString();
    EXPECT_EQ(pulled.out.trimmed(), QStringLiteral("Signed in as: ") + tag);
    // The nickname is kept without the disc: the profile shows the same tag.
    EXPECT_EQ(cli(QStringLiteral("b"), {QStringLiteral("whoami")}).out,
              cli(QStringLiteral("a"), {QStringLiteral("whoami")}).out);

    // Same nickname, another disc: "#ffff" if alice's disc happens to be "#0000", else "#0000", so
    // it never matches the real account.
    const QString nobody = QStringLiteral("alice#") + (tag.endsWith(QStringLiteral("#0000")) ? "ffff" : "0000");
    const Result missing = cli(QStringLiteral("c"), {QStringLiteral("pull-account"), nobody});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("No account found for \"%1\" on any reachable node").arg(nobody)))
        << missing.err.toStdString();
}

TEST_F(CliFlow, PullingAnAccountAsksBeforeItLosesAnIdentityNoNodeHolds)
{
    ASSERT_EQ(cli(QStringLiteral("a"), {QStringLiteral("create-account"), QStringLiteral("alice")}).code, 0);
    // Profile "lone" made its identity while no node could be reached: it
    // exists nowhere else.
    const Result lone =
        runRaw({QStringLiteral("--profile"), m_profiles.filePath(QStringLiteral("lone")), QStringLiteral("--node"),
                QStringLiteral("http://127.0.0.1:1"), QStringLiteral("--password-file"),
                m_files.filePath(QStringLiteral("pw")), QStringLiteral("create-account"), QStringLiteral("lonely")});
    ASSERT_EQ(lone.code, 0) << lone.err.toStdString();
    const QString loneKey = cli(QStringLiteral("lone"), {QStringLiteral("whoami")}).out;
    // Profile "kept" published its identity, so replacing it loses nothing.
    ASSERT_EQ(cli(QStringLiteral("kept"), {QStringLiteral("create-account"), QStringLiteral("carol")}).code, 0);
    const QString aliceKey = cli(QStringLiteral("a"), {QStringLiteral("whoami")}).out;

    // Refused with exit 1, naming the flag that would allow it, and the lone key is still there
    // afterwards.
    const Result refused = cli(QStringLiteral("lone"), {QStringLiteral("pull-account"), QStringLiteral("alice")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("no reachable node has a copy of"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--replace-unbacked"))) << refused.err.toStdString();
    EXPECT_EQ(cli(QStringLiteral("lone"), {QStringLiteral("whoami")}).out, loneKey);

    // With the flag the unbacked identity is replaced, and the profile now holds alice's key.
    const Result forced = cli(QStringLiteral("lone"), {QStringLiteral("pull-account"), QStringLiteral("alice"),
                                                       QStringLiteral("--replace-unbacked")});
    EXPECT_EQ(forced.code, 0) << forced.err.toStdString();
    EXPECT_EQ(cli(QStringLiteral("lone"), {QStringLiteral("whoami")}).out, aliceKey);

    // Kept's identity is on the node, so the pull needs no flag.
    const Result backedUp = cli(QStringLiteral("kept"), {QStringLiteral("pull-account"), QStringLiteral("alice")});
    EXPECT_EQ(backedUp.code, 0) << backedUp.err.toStdString();
    EXPECT_EQ(cli(QStringLiteral("kept"), {QStringLiteral("whoami")}).out, aliceKey);
}

TEST_F(CliFlow, BeingIsCreatedTalkedToAndListed)
{
    // No nickname given: create-account still succeeds.
    ASSERT_EQ(cli(QStringLiteral("a"), {QStringLiteral("create-account")}).code, 0);
    const Result made =
        cli(QStringLiteral("a"), {QStringLiteral("create-being"), QStringLiteral("Atlas One"), QStringLiteral("--name"),
                                  QStringLiteral("Atlas"), QStringLiteral("--base"), QStringLiteral("A cartographer")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    // The being's id is derived from its display name, "Atlas One" becoming "atlas-one".
    EXPECT_TRUE(made.out.contains(QStringLiteral("atlas-one"))) << made.out.toStdString();

    const Result said = cli(QStringLiteral("a"), {QStringLiteral("talk"), QStringLiteral("atlas-one"),
                                                  QStringLiteral("please draw me a picture")});
    ASSERT_EQ(said.code, 0) << said.err.toStdString();
    const QStringList lines = said.out.trimmed().split(QLatin1Char('\n'));
    // The reply comes first, naming the being; the last line is an image URL on this node ending
    // in ".png".
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Atlas")));
    EXPECT_TRUE(lines.last().startsWith(url()) && lines.last().endsWith(QStringLiteral(".png")))
        << said.out.toStdString();

    const Result list = cli(QStringLiteral("a"), {QStringLiteral("beings")});
    EXPECT_TRUE(list.out.contains(QStringLiteral("atlas-one"))) << list.out.toStdString();
    const Result versions = cli(QStringLiteral("a"), {QStringLiteral("history"), QStringLiteral("atlas-one")});
    EXPECT_EQ(versions.code, 0);
    // A new being's history starts at its first version.
    EXPECT_TRUE(versions.out.startsWith(QStringLiteral("v1"))) << versions.out.toStdString();
}

TEST_F(CliFlow, FailuresPrintTheMessageAndExitNonZero)
{
    ASSERT_EQ(cli(QStringLiteral("a"), {QStringLiteral("create-account"), QStringLiteral("bob")}).code, 0);
    // Three further password files: a wrong one, one under 8 characters, and two variants of the
    // right password that differ only in their line breaks.
    writeFile(QStringLiteral("wrong"), "something else");
    writeFile(QStringLiteral("short"), "short");
    // Only one final line break is taken off the file's content.
    writeFile(QStringLiteral("two-breaks"), "correct horse 1\n\n");
    writeFile(QStringLiteral("no-break"), "correct horse 1");
    // A bundle that looks sealed but cannot be read: not a wrong password.
    ASSERT_TRUE(QDir().mkpath(m_profiles.filePath(QStringLiteral("damaged"))));
    QFile damaged(m_profiles.filePath(QStringLiteral("damaged/secure_store.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(R"({"orvane_secret_seed": "{\"v\":1,\"salt\":\"eHh4eHh4eHh4eHh4eHh4eA==\",)"
                  R"(\"nonce\":\"AAAA\",\"ct\":\"!!\",\"tag\":\"AAAA\"}"})");
    damaged.close();

    // One command run and what it must leave: the exit code and the start of stderr. An empty err
    // matches any stderr, since every string starts with an empty one.
    struct Case {
        const char *name;
        QString profile;
        QStringList args;
        QString passwordFile;
        int code;
        QString err; // the start of what is printed on stderr
    };
    // Profiles "new" and "empty" never receive an account, because every case run on them fails,
    // so the cases give the same results in any order.
    const Case cases[] = {
        {"wrong password",
         QStringLiteral("a"),
         {QStringLiteral("whoami")},
         QStringLiteral("wrong"),
         1,
         QStringLiteral("Wrong password")},
        {"two line breaks",
         QStringLiteral("a"),
         {QStringLiteral("whoami")},
         QStringLiteral("two-breaks"),
         1,
         QStringLiteral("Wrong password")},
        {"damaged bundle",
         QStringLiteral("damaged"),
         {QStringLiteral("whoami")},
         QStringLiteral("pw"),
         1,
         QStringLiteral("Couldn't unlock: Exception: ")},
        {"no identity",
         QStringLiteral("empty"),
         {QStringLiteral("beings")},
         QStringLiteral("pw"),
         1,
         QStringLiteral("No identity on this device")},
        {"short password",
         QStringLiteral("new"),
         {QStringLiteral("create-account")},
         QStringLiteral("short"),
         1,
         QStringLiteral("Password must be at least 8 characters")},
        {"bad nickname",
         QStringLiteral("new"),
         {QStringLiteral("create-account"), QStringLiteral("no spaces")},
         QStringLiteral("pw"),
         1,
         QStringLiteral("Handle: 1–20 chars, letters/digits/_/- only")},
        {"unknown nickname",
         QStringLiteral("new"),
         {QStringLiteral("pull-account"), QStringLiteral("nobody")},
         QStringLiteral("pw"),
         1,
         QStringLiteral("No account named")},
        {"wrong password for nickname",
         QStringLiteral("new"),
         {QStringLiteral("pull-account"), QStringLiteral("bob")},
         QStringLiteral("wrong"),
         1,
         QStringLiteral("Wrong password, or no account by that name")},
        {"unknown being",
         QStringLiteral("a"),
         {QStringLiteral("history"), QStringLiteral("ghost")},
         QStringLiteral("pw"),
         1,
         QStringLiteral("Exception: history failed (")},
        {"unknown command",
         QStringLiteral("a"),
         {QStringLiteral("fly")},
         QStringLiteral("pw"),
         2,
         QStringLiteral("orvane-cli: unknown command fly")},
        {"missing password file",
         QStringLiteral("a"),
         {QStringLiteral("whoami")},
         QStringLiteral("absent"),
         1,
         QStringLiteral("Cannot read the password file")},
        {"no password at all",
         QStringLiteral("a"),
         {QStringLiteral("whoami")},
         QString(),
         1,
         QStringLiteral("A password is needed")},
        {"one line break", QStringLiteral("a"), {QStringLiteral("whoami")}, QStringLiteral("no-break"), 0, QString()},
    };
    // Each case is a separate process with its own profile and password file.
    for (const Case &c : cases) {
        const Result r = cli(c.profile, c.args, c.passwordFile);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.err)) << c.name << ": " << r.err.toStdString();
    }
}

TEST(Cli, HelpAndVersion)
{
    QProcess p;
    // Help needs no profile, node or password.
    p.start(QStringLiteral(ORVANE_CLI_BIN), {QStringLiteral("--help")});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    // Every command, and the flag that allows replacing an unbacked identity, must appear in the
    // help text.
    for (const char *command :
         {"probe", "create-account", "pull-account", "whoami", "beings", "create-being", "talk", "history", "peer"})
        EXPECT_TRUE(help.contains(QLatin1String(command))) << command;
    EXPECT_TRUE(help.contains(QLatin1String("--replace-unbacked")));
    p.start(QStringLiteral(ORVANE_CLI_BIN), {QStringLiteral("--version")});
    p.waitForFinished();
    // The version line starts with the program's name.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).startsWith(QStringLiteral("orvane-cli ")));
}

TEST_F(CliFlow, ProbeAsksOnlyTheNamedNodes)
{
    // --node replaces the node list for the run: neither the build's seeds
    // nor a list learned from them are asked.
    const Result probed = cli(QStringLiteral("a"), {QStringLiteral("probe")}, QString());
    ASSERT_EQ(probed.code, 0) << probed.err.toStdString();
    QStringList nodeLines;
    for (const QString &line : probed.out.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("http://")))
            nodeLines << line;
    ASSERT_EQ(nodeLines.size(), 2) << probed.out.toStdString(); // the row and the pick
    // Both lines name this test's node and no other.
    for (const QString &line : nodeLines)
        EXPECT_TRUE(line.contains(url())) << line.toStdString();
}

// The headless peer: holds the shards of a new being, says so, answers
// `peer status` while it runs, stops on SIGTERM, and counts the same shards
// after a restart instead of adding them again.
TEST_F(CliFlow, HeadlessPeerHoldsShardsStopsOnSigtermAndRestartsWithoutDoubleCounting)
{
    ASSERT_EQ(cli(QStringLiteral("a"), {QStringLiteral("create-account"), QStringLiteral("alice")}).code, 0);
    // Creating the being leaves shards for the profile's peer to hold; the peer runs below wait
    // for four of them.
    ASSERT_EQ(
        cli(QStringLiteral("a"), {QStringLiteral("create-being"), QStringLiteral("atlas"), QStringLiteral("--name"),
                                  QStringLiteral("Atlas"), QStringLiteral("--base"), QStringLiteral("A map.")})
            .code,
        0);
    // Starts `peer run` on profile "a" and reads its output until it reports four shards, for
    // about a minute at most; unlike readUntil it keeps waiting even after the process has exited.
    const auto runPeer = [&](QProcess &p) {
        p.setProgram(QStringLiteral(ORVANE_CLI_BIN));
        p.setArguments({QStringLiteral("--profile"), m_profiles.filePath(QStringLiteral("a")), QStringLiteral("--node"),
                        url(), QStringLiteral("--password-file"), m_files.filePath(QStringLiteral("pw")),
                        QStringLiteral("peer"), QStringLiteral("run")});
        // No desktop session here: the peer only prints.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start();
        QString seen;
        for (int i = 0; i < 600 && !seen.contains(QStringLiteral("holding 4 shards")); ++i) {
            p.waitForReadyRead(100);
            seen += QString::fromUtf8(p.readAllStandardOutput());
        }
        return seen;
    };

    QProcess first;
    const QString firstOut = runPeer(first);
    ASSERT_TRUE(firstOut.contains(QStringLiteral("holding 4 shards ("))) << firstOut.toStdString();
    EXPECT_TRUE(firstOut.contains(QStringLiteral("starting…"))) << firstOut.toStdString();

    // peer status needs no password and reports the running peer's holdings, state and cap.
    const Result status = cli(QStringLiteral("a"), {QStringLiteral("peer"), QStringLiteral("status")}, QString());
    ASSERT_EQ(status.code, 0) << status.err.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("held:    4 shards"))) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("running: yes"))) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("cap:     1024.0 MB"))) << status.out.toStdString();

    // A second peer of the same profile is refused, and the node it names
    // does not become the running peer's.
    const Result second =
        runRaw({QStringLiteral("--profile"), m_profiles.filePath(QStringLiteral("a")), QStringLiteral("--node"),
                QStringLiteral("http://127.0.0.1:9"), QStringLiteral("--password-file"),
                m_files.filePath(QStringLiteral("pw")), QStringLiteral("peer"), QStringLiteral("run")});
    // Exit 1, and the status afterwards still names this test's node, not the unreachable one the
    // second run gave.
    EXPECT_EQ(second.code, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("already running"))) << second.err.toStdString();
    const Result afterSecond = cli(QStringLiteral("a"), {QStringLiteral("peer"), QStringLiteral("status")}, QString());
    EXPECT_TRUE(afterSecond.out.contains(QStringLiteral("node:    ") + url())) << afterSecond.out.toStdString();

    first.terminate(); // SIGTERM
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    // Stopping on SIGTERM is a clean exit with code 0; stderr is shown if it is not.
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(first.readAllStandardOutput()).contains(QStringLiteral("stopped")));
    // Once the peer has stopped, status says it is no longer running.
    EXPECT_TRUE(cli(QStringLiteral("a"), {QStringLiteral("peer"), QStringLiteral("status")}, QString())
                    .out.contains(QStringLiteral("running: no")));

    QProcess again;
    const QString againOut = runPeer(again);
    // Still four shards, not eight: after the restart, the shards already on disk are counted
    // once.
    EXPECT_TRUE(againOut.contains(QStringLiteral("holding 4 shards ("))) << againOut.toStdString();
    again.terminate();
    ASSERT_TRUE(again.waitForFinished(20000));
    EXPECT_EQ(again.exitCode(), 0);
}

// A password file that anyone else may read opens the account to them, and
// one larger than a few KiB is no password file: both are refused before any
// unlock, with what to do about it.
TEST_F(CliFlow, PasswordFilesOthersMayReadOrTooLargeAreRefused)
{
    ASSERT_EQ(cli(QStringLiteral("a"), {QStringLiteral("create-account"), QStringLiteral("alice")}).code, 0);
    using P = QFileDevice;
    // A password file's content and permissions, and what stderr must contain when it is refused.
    struct Case {
        const char *name;
        QByteArray content;
        QFileDevice::Permissions permissions;
        const char *says;
    } cases[] = {
        {"group may read", "correct horse 1\n", P::ReadOwner | P::WriteOwner | P::ReadGroup, "chmod 600 "},
        {"others may read", "correct horse 1\n", P::ReadOwner | P::ReadOther, "chmod 600 "},
        {"group may write", "correct horse 1\n", P::ReadOwner | P::WriteOwner | P::WriteGroup, "chmod 600 "},
        {"larger than 4 KiB", QByteArray("correct horse 1\n") + QByteArray(4096, ' '), P::ReadOwner | P::WriteOwner,
         "larger than 4 KiB"},
    };
    for (const Case &c : cases) {
        // writeFile leaves the file owner-only; setPermissions then gives it the permissions of
        // the case.
        const QString path = writeFile(QStringLiteral("loose"), c.content);
        ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
        // Both a plain command and the headless peer refuse the file, and the message names its
        // path.
        for (const QStringList &command :
             {QStringList{QStringLiteral("whoami")}, QStringList{QStringLiteral("peer"), QStringLiteral("run")}}) {
            const Result r = cli(QStringLiteral("a"), command, QStringLiteral("loose"));
            EXPECT_EQ(r.code, 1) << c.name;
            EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << c.name << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(path)) << c.name << ": " << r.err.toStdString();
        }
    }
    // The same password in a file of its owner's alone opens the account.
    EXPECT_EQ(cli(QStringLiteral("a"), {QStringLiteral("whoami")}).code, 0);
}

// The headless peer follows the account stored on its profile: when another
// account takes the profile it stops signing in as the old one and says it is
// locked, until the password file opens the new account.
TEST_F(CliFlow, HeadlessPeerFollowsTheAccountOnItsProfile)
{
    // The peer reads its own file, "pw-peer", so the test can rewrite it while the peer runs
    // without touching the "pw" the other commands use.
    writeFile(QStringLiteral("pw-bob"), "battery staple 2\n");
    writeFile(QStringLiteral("pw-peer"), "correct horse 1\n");
    ASSERT_EQ(cli(QStringLiteral("a"), {QStringLiteral("create-account"), QStringLiteral("alice")}).code, 0);
    ASSERT_EQ(
        cli(QStringLiteral("b"), {QStringLiteral("create-account"), QStringLiteral("bob")}, QStringLiteral("pw-bob"))
            .code,
        0);
    // Peer ids are "pc-" followed by the first 12 characters of the key whoami prints.
    const QString alice = QStringLiteral("pc-") + cli(QStringLiteral("a"), {QStringLiteral("whoami")}).out.left(12);
    const QString bob = QStringLiteral("pc-") +
                        cli(QStringLiteral("b"), {QStringLiteral("whoami")}, QStringLiteral("pw-bob")).out.left(12);

    QProcess peer;
    startPeer(peer, QStringLiteral("a"), QStringLiteral("pw-peer"));
    QString seen;
    ASSERT_TRUE(readUntil(peer, seen, QStringLiteral("holding 0 shards")).contains(QStringLiteral("holding 0 shards")))
        << seen.toStdString();
    // Only the account the peer opened has registered with the node.
    EXPECT_TRUE(nodeKnowsPeer(alice));
    EXPECT_FALSE(nodeKnowsPeer(bob));

    // Bob's account takes the profile, under his own password.
    const Result pulled =
        cli(QStringLiteral("a"), {QStringLiteral("pull-account"), QStringLiteral("bob")}, QStringLiteral("pw-bob"));
    ASSERT_EQ(pulled.code, 0) << pulled.err.toStdString();
    seen.clear();
    // The peer notices the change on its own and reports it cannot open the new account with its
    // file.
    readUntil(peer, seen, QStringLiteral("password file does not open it"));
    EXPECT_TRUE(seen.contains(QStringLiteral("locked — the account on this profile changed"))) << seen.toStdString();
    // While locked, the peer registers nothing for bob.
    EXPECT_FALSE(nodeKnowsPeer(bob));

    // Bob's password in the file: the peer opens his account and holds for him.
    writeFile(QStringLiteral("pw-peer"), "battery staple 2\n");
    seen.clear();
    // After the file is rewritten, the peer opens bob's account without a restart.
    EXPECT_TRUE(readUntil(peer, seen, QStringLiteral("holding 0 shards")).contains(QStringLiteral("holding 0 shards")))
        << seen.toStdString();
    EXPECT_TRUE(nodeKnowsPeer(bob));

    // SIGTERM, then a clean exit with code 0.
    peer.terminate();
    ASSERT_TRUE(peer.waitForFinished(20000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
}

// Started with the password typed on its terminal, the headless peer has no
// way to open another account: when one takes the profile, it stops and says
// why instead of signing on as the old account. The terminal is a pseudo-
// terminal of util-linux's script(1).
TEST_F(CliFlow, HeadlessPeerWithoutAPasswordFileStopsWhenTheAccountChanges)
{
    // script(1) supplies the pseudo-terminal; the test is skipped where it is missing.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "script(1) is not installed";
    writeFile(QStringLiteral("pw-bob"), "battery staple 2\n");
    ASSERT_EQ(cli(QStringLiteral("a"), {QStringLiteral("create-account"), QStringLiteral("alice")}).code, 0);
    ASSERT_EQ(
        cli(QStringLiteral("b"), {QStringLiteral("create-account"), QStringLiteral("bob")}, QStringLiteral("pw-bob"))
            .code,
        0);

    // Single quotes keep each path one word in the command line that script runs through the
    // shell.
    const auto quoted = [](const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); };
    QProcess peer;
    peer.setProgram(script);
    // -q keeps script quiet, -e passes on the child's exit code, -f flushes output as it comes, -c
    // gives the command; the typescript goes to /dev/null.
    peer.setArguments({QStringLiteral("-qefc"),
                       QStringList{quoted(QStringLiteral(ORVANE_CLI_BIN)), QStringLiteral("--profile"),
                                   quoted(m_profiles.filePath(QStringLiteral("a"))), QStringLiteral("--node"),
                                   quoted(url()), QStringLiteral("peer"), QStringLiteral("run")}
                           .join(QLatin1Char(' ')),
                       QStringLiteral("/dev/null")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    peer.setProcessEnvironment(env);
    // No null stdin here: the password is written through script into the peer's terminal.
    peer.start();
    QString seen;
    // The peer prompts for its password on the terminal, as no password file is given.
    readUntil(peer, seen, QStringLiteral("password:"));
    peer.write("correct horse 1\n");
    ASSERT_TRUE(readUntil(peer, seen, QStringLiteral("holding 0 shards")).contains(QStringLiteral("holding 0 shards")))
        << seen.toStdString();

    ASSERT_EQ(
        cli(QStringLiteral("a"), {QStringLiteral("pull-account"), QStringLiteral("bob")}, QStringLiteral("pw-bob"))
            .code,
        0);
    // After bob's account takes the profile, the peer must end by itself within a minute.
    ASSERT_TRUE(peer.waitForFinished(60000));
    seen += QString::fromUtf8(peer.readAllStandardOutput());
    // Exit 1 from the peer, passed on by script's -e, together with both messages about the
    // changed account.
    EXPECT_EQ(peer.exitCode(), 1) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("locked — the account on this profile changed"))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("The account on this profile changed while the peer ran")))
        << seen.toStdString();
}
