// The private temporary directory that media copies go to: what it accepts,
// what it refuses, how the copies are named, and the clean-up of copies a
// crashed run left behind.
#include "platform/desktop/desktop_paths.h"
#include "platform/desktop/desktop_platform.h"
#include "services/files/private_files.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Uses lstat, so for a symbolic link the link's own mode is read, not its target's. Only the
// permission bits are kept, dropping the file type. If lstat fails, a failure is recorded and the
// zero-initialised struct gives 0, so the caller's mode comparison fails too.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// Creates or truncates the file and writes one byte. The ASSERT returns only from this helper, so
// a test that calls it carries on after a failed open.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// The nested path shows that missing parents are created as well. The returned path must be the
// one passed in, and the final directory must come out with exactly 0700.
TEST(PrivateDir, AMissingDirectoryIsCreatedOwnerOnly)
{
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("a/b/media"));
    EXPECT_EQ(ensurePrivateDir(dir), dir);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(modeOf(dir), 0700u);
    // A second look accepts what the first made.
    EXPECT_NO_THROW(ensurePrivateDir(dir));
}

// Each case builds one kind of path that ensurePrivateDir must refuse, together with a piece of
// text its exception message has to contain.
TEST(PrivateDir, RefusesWhatOthersCouldReachOrRedirect)
{
    struct Case {
        const char *what;
        std::function<QString(const QTemporaryDir &)> make; // returns the path to check
        const char *problem;
    };
    const Case cases[] = {
        {"open to others (0755)",
         [](const QTemporaryDir &root) {
             // Each directory is made 0700 and then chmod'ed, because mkdir's mode is reduced by
             // the umask while chmod sets the bits exactly as given.
             const QString d = root.filePath(QStringLiteral("open"));
             ::mkdir(QFile::encodeName(d).constData(), 0700);
             ::chmod(QFile::encodeName(d).constData(), 0755);
             return d;
         },
         "open to other users"},
        {"group-writable (0770)",
         [](const QTemporaryDir &root) {
             const QString d = root.filePath(QStringLiteral("group"));
             ::mkdir(QFile::encodeName(d).constData(), 0700);
             ::chmod(QFile::encodeName(d).constData(), 0770);
             return d;
         },
         "open to other users"},
        {"a link to a private directory",
         [](const QTemporaryDir &root) {
             // The target is itself private, so the refusal can only come from the path being a
             // link.
             const QString target = root.filePath(QStringLiteral("target"));
             ::mkdir(QFile::encodeName(target).constData(), 0700);
             const QString link = root.filePath(QStringLiteral("link"));
             QFile::link(target, link);
             return link;
         },
         "symbolic link"},
        {"a dangling link",
         [](const QTemporaryDir &root) {
             const QString link = root.filePath(QStringLiteral("dangling"));
             QFile::link(root.filePath(QStringLiteral("nowhere")), link);
             return link;
         },
         "symbolic link"},
        {"a file",
         [](const QTemporaryDir &root) {
             const QString f = root.filePath(QStringLiteral("file"));
             touch(f);
             return f;
         },
         "not a directory"},
    };
    // A fresh root per case keeps one case's files out of the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString path = c.make(root);
        // Accepting the path is a failure; throwing is expected, and the message must name the
        // case's problem.
        try {
            ensurePrivateDir(path);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
        // Nothing is written through a refused directory.
        EXPECT_THROW(writePrivateMediaFile(path, QStringLiteral("a.mp3"), "x"), std::exception);
    }
}

TEST(PrivateDir, RefusesADirectoryOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a directory to another user";
    QTemporaryDir root;
    const QString d = root.filePath(QStringLiteral("theirs"));
    ASSERT_EQ(::mkdir(QFile::encodeName(d).constData(), 0700), 0);
    // The directory's mode is already owner-only, so handing it to a uid and gid other than the
    // running root user leaves the owner check as the only reason to refuse it.
    ASSERT_EQ(::chown(QFile::encodeName(d).constData(), 65534, 65534), 0);
    EXPECT_THROW(ensurePrivateDir(d), std::exception);
}

// Node paths with parent steps, spaces, upper case and shell characters must all produce a file
// directly inside the directory, named only from the prefix, random letters or digits, and an
// ending from a fixed list: "My Song.MP3" ends ".mp3", while "notes.txt" and "trick.mp4/.." get no
// ending.
TEST(PrivateMediaFile, IsOwnerOnlyAndNamedWithoutTheNodesPath)
{
    QTemporaryDir root;
    const QString dir = ensurePrivateDir(root.filePath(QStringLiteral("tmp")));
    struct Case {
        QString nodePath;
        QString ending;
    };
    const Case cases[] = {
        {QStringLiteral("../../etc/My Song.MP3"), QStringLiteral(".mp3")},
        {QStringLiteral("clips/a;rm -rf ~.webm"), QStringLiteral(".webm")},
        {QStringLiteral("notes.txt"), QString()},
        {QStringLiteral("trick.mp4/.."), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nodePath.toStdString());
        QString name;
        {
            // The inner block bounds the returned owner's lifetime, so the check after it can
            // prove the copy is deleted when the owner goes.
            auto file = writePrivateMediaFile(dir, c.nodePath, "bytes of the file");
            name = file->fileName();
            const QFileInfo info(name);
            EXPECT_EQ(info.absolutePath(), QFileInfo(dir).absoluteFilePath());
            EXPECT_TRUE(info.fileName().startsWith(QLatin1String(kMediaFilePrefix)));
            // The prefix, a random part and the whitelisted ending: nothing else.
            const QString middle = info.fileName().mid(int(strlen(kMediaFilePrefix)));
            EXPECT_TRUE(middle.endsWith(c.ending));
            const QString random = middle.left(middle.size() - c.ending.size());
            EXPECT_GE(random.size(), 6);
            for (QChar ch : random)
                EXPECT_TRUE(ch.isLetterOrNumber()) << info.fileName().toStdString();
            EXPECT_EQ(modeOf(name), 0600u);
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("bytes of the file"));
        }
        EXPECT_FALSE(QFileInfo::exists(name)) << "the copy outlived its owner";
    }
}

TEST(StaleMediaFiles, OnlyCopiesAreRemovedAndLinksAreNotFollowed)
{
    QTemporaryDir root;
    const QString dir = ensurePrivateDir(root.filePath(QStringLiteral("tmp")));
    const QString outside = root.filePath(QStringLiteral("precious.mp4"));
    touch(outside);
    touch(dir + QStringLiteral("/orvane-media-abc123.mp4"));
    touch(dir + QStringLiteral("/orvane-media-def456"));
    touch(dir + QStringLiteral("/keep.txt"));
    QFile::link(outside, dir + QStringLiteral("/orvane-media-link.mp4"));

    // Three removals: the two prefixed regular files and the prefixed link itself. keep.txt lacks
    // the prefix, and the outside file survives, so the link was removed rather than followed.
    EXPECT_EQ(removeStaleMediaFiles(dir), 3);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("keep.txt")});
    EXPECT_TRUE(QFileInfo::exists(outside));

    // A directory that is not private is not touched at all.
    const QString open = root.filePath(QStringLiteral("open"));
    // A 0755 directory fails the private check, so its prefixed file stays and 0 is returned; a
    // missing directory also gives 0 instead of throwing.
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    touch(open + QStringLiteral("/orvane-media-x.mp3"));
    EXPECT_EQ(removeStaleMediaFiles(open), 0);
    EXPECT_TRUE(QFileInfo::exists(open + QStringLiteral("/orvane-media-x.mp3")));
    EXPECT_EQ(removeStaleMediaFiles(root.filePath(QStringLiteral("missing"))), 0);
}

// The desktop's temporary directory: private, refused once opened up or
// swapped for a link, and emptied of stale copies when the platform starts.
class DesktopTempDir : public ::testing::Test {
protected:
    // The runtime directory is forced to 0700 so a private directory can be made under it whatever
    // mode the temporary directory was created with. Both variables are saved first so TearDown
    // can put them back.
    void SetUp() override
    {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        // No keyring: the platform falls back to its file store at once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test-bus");
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_savedBus);
    }
    Profile profile() const { return Profile::at(m_root.filePath(QStringLiteral("profile"))); }

    // Both temporary directories are deleted when the fixture is destroyed, after TearDown has
    // restored the environment.
    QTemporaryDir m_root;
    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;
    QByteArray m_savedBus;
};

// The same DesktopPaths is asked again after each change, so the check is repeated on every call
// rather than done once.
TEST_F(DesktopTempDir, IsPrivateUnderTheRuntimeDirectoryAndRefusedWhenNotPrivate)
{
    DesktopPaths paths(profile());
    const QString dir = paths.tempDir();
    EXPECT_TRUE(dir.startsWith(m_runtime.path())) << dir.toStdString();
    EXPECT_EQ(modeOf(dir), 0700u);

    ::chmod(QFile::encodeName(dir).constData(), 0755);
    EXPECT_THROW(paths.tempDir(), std::exception);

    // Swapped for a link to a directory that is itself private.
    QDir(dir).removeRecursively();
    // The real directory is removed first, since the link has to be created at the same path.
    const QString elsewhere = m_root.filePath(QStringLiteral("elsewhere"));
    ::mkdir(QFile::encodeName(elsewhere).constData(), 0700);
    ASSERT_TRUE(QFile::link(elsewhere, dir));
    EXPECT_THROW(paths.tempDir(), std::exception);
}

TEST_F(DesktopTempDir, StartingThePlatformRemovesStaleCopies)
{
    // The directory is made through DesktopPaths before the platform starts, so the stale copy is
    // already there when start-up cleans up; only the prefixed file is expected to go.
    const QString dir = DesktopPaths(profile()).tempDir();
    touch(dir + QStringLiteral("/orvane-media-crashed.webm"));
    touch(dir + QStringLiteral("/other"));
    const Platform platform = test::await(makeDesktopPlatform(profile(), 1s));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/orvane-media-crashed.webm")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/other")));
    EXPECT_TRUE(platform.mediaPlayers);
}
