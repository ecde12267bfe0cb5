// The files page of a being: the rules its dialogs apply before anything is
// sent, what a load shows the owner and everyone else, how each action ends
// (toasts, questions, reloads), the avatar made from a picture file, and the
// whole set of changes against a real development node.

#include "platform/memory/memory_platform.h"
#include "screens/assets/assets_screen.h"
#include "screens/assets/avatar_image.h"
#include "support/await.h"
#include "support/beings.h"
#include "support/fake_router.h"
#include "support/http_test_server.h"
#include "vault/crypto.h"

#ifdef ORVANE_HAVE_DEVNODE
#include "devnode.h"
#include "support/local_node.h"
#endif

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;

namespace {

// Runs `action` and waits for the named action to end; gives whether it did.
bool ends(AssetsScreen &screen, const QString &name, const std::function<void()> &action)
{
    // The spy is created before the action runs, so an actionFinished emitted synchronously inside
    // the action is still recorded; a spy made afterwards would miss it and the wait would run
    // out.
    QSignalSpy finished(&screen, &AssetsScreen::actionFinished);
    action();
    // Polls for up to 30 seconds until some recorded emission carries this action name as its
    // first argument; ends of other actions in between do not count.
    const bool done = eventually(
        [&] {
            for (const auto &args : finished)
                if (args.at(0).toString() == name)
                    return true;
            return false;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(done) << "no end of " << name.toStdString();
    // The first matching emission's second argument is returned as whether the action succeeded;
    // if none arrived, the EXPECT above has already failed and false is returned.
    for (const auto &args : finished)
        if (args.at(0).toString() == name)
            return args.at(1).toBool();
    return false;
}

// Waits up to 30 seconds for the screen to leave its loading state and returns whether it did.
bool loaded(AssetsScreen &screen)
{
    return eventually([&] { return !screen.loading(); }, std::chrono::seconds(30));
}

QString lastToast(const FakeRouter &router)
{
    // An empty QString when no toast has been shown, so a comparison simply fails instead of
    // reading last() of an empty list.
    return router.toasts.isEmpty() ? QString() : router.toasts.last().message;
}

// Builds an in-memory JPEG whose orientation is stored as metadata and which carries a text field
// with a place description, so tests can check both turning and stripping.
QByteArray jpegWithOrientation(QSize size, QImageIOHandler::Transformations transformation)
{
    // Left half red, right half blue: the orientation shows in where red lands.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The temporary QPainter finishes at the end of this statement, before the image is written
    // below.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Only the stored orientation tag is set here; the pixels stay as drawn, so a reader that
    // ignores the tag would see red on the left.
    writer.setTransformation(transformation);
    // This text is a probe: finding "51.5N" in a prepared picture means text metadata survived.
    writer.setText(QStringLiteral("Description"), QStringLiteral("taken at home, 51.5N 0.1W"));
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// Row `row`'s role `name` of a list, as a delegate reads it.
QVariant role(const GadgetListModel *list, int row, const QByteArray &name)
{
    // key(name, -1) gives -1 when no role has that name, so a misspelled role fails here instead
    // of silently reading role -1.
    const int key = list->roleNames().key(name, -1);
    EXPECT_NE(key, -1) << name.constData();
    // Reads through the role number and a model index, the way a QML delegate does, rather than
    // through the row struct.
    return list->data(list->index(row), key);
}

// A plain byte search over the whole file, pixel data included, so it can only prove a marker's
// absence.
bool hasMarker(const QByteArray &jpeg, const QByteArray &marker)
{
    return jpeg.contains(marker);
}

} // namespace

// ---- rules applied before anything is sent ----

TEST(AssetsRules, PathsAndDraftNamesAreCheckedBeforeAnythingIsSent)
{
    struct Case {
        QString path;
        bool ok;
    };
    // Accepted: relative paths with folders and non-ASCII names. Refused: empty, absolute,
    // trailing slash, empty segment, dot segments, backslash, and control characters. 255 and 256
    // 'a's pin the length bound between them.
    const QList<Case> cases{
        {QStringLiteral("notes/idea.txt"), true},   {QStringLiteral("a/b/c.md"), true},
        {QStringLiteral("ünïcødé 🌱.md"), true},     {QStringLiteral(""), false},
        {QStringLiteral("/etc/passwd"), false},     {QStringLiteral("notes/"), false},
        {QStringLiteral("notes//idea.txt"), false}, {QStringLiteral("../secrets"), false},
        {QStringLiteral("notes/./idea"), false},    {QStringLiteral("notes\\idea.txt"), false},
        {QStringLiteral("line\nbreak.txt"), false}, {QStringLiteral("tab\there"), false},
        {QString(255, QLatin1Char('a')), true},     {QString(256, QLatin1Char('a')), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // An empty problem text means the path is accepted; the text is printed on failure to show
        // which rule fired.
        EXPECT_EQ(AssetsRules::pathProblem(c.path).isEmpty(), c.ok) << AssetsRules::pathProblem(c.path).toStdString();
    }
    // The second argument names the field in the message: with "name", the text begins "A name ".
    EXPECT_TRUE(AssetsRules::pathProblem(QStringLiteral("x/"), QStringLiteral("name")).startsWith("A name "));
}

TEST(AssetsRules, ResourceAddressesMustBeAbsoluteWebAddressesWithAHost)
{
    const QStringList good{QStringLiteral("https://example.org/page"), QStringLiteral("http://127.0.0.1:8080/a?b=c"),
                           QStringLiteral("HTTPS://Example.org")};
    // Refused: no scheme, non-web schemes such as ftp, file and javascript, and web schemes whose
    // host is empty.
    const QStringList bad{QStringLiteral("example.org/page"),   QStringLiteral("ftp://example.org/file"),
                          QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                          QStringLiteral("https://"),           QStringLiteral("http:///path-only")};
    for (const QString &url : good)
        EXPECT_TRUE(AssetsRules::urlProblem(url).isEmpty()) << url.toStdString();
    for (const QString &url : bad)
        EXPECT_FALSE(AssetsRules::urlProblem(url).isEmpty()) << url.toStdString();
}

TEST(AssetsRules, CutsFallBetweenCharactersNeverInsideOne)
{
    const QString sixty(60, QLatin1Char('x'));
    // From these cases, text no longer than the second argument comes back unchanged. Longer text
    // keeps as many characters as the third argument and gains an ellipsis. Here 61 'x's become 60
    // 'x's plus "…".
    EXPECT_EQ(AssetsRules::cut(sixty, 60, 60), sixty);
    EXPECT_EQ(AssetsRules::cut(sixty + QLatin1Char('y'), 60, 60), sixty + QStringLiteral("…"));
    // Emoji (two UTF-16 units each, one with a joiner sequence) count as one.
    const QString family = QStringLiteral("👩‍👩‍👧");
    // Builds 61 emoji with the family sequence at index 59. That makes 60 characters up to and
    // including it, though the string is far more than 60 UTF-16 units long.
    QString emoji;
    for (int i = 0; i < 61; ++i)
        emoji += i == 59 ? family : QStringLiteral("🌱");
    const QString cutEmoji = AssetsRules::cut(emoji, 60, 60);
    // Ending in the whole family sequence plus "…" shows the count is by visible characters. A
    // unit count would cut after about 30 seedlings, and could even cut inside the joined
    // sequence.
    EXPECT_TRUE(cutEmoji.endsWith(family + QStringLiteral("…"))) << cutEmoji.toStdString();
    // Two emoji are 4 UTF-16 units but 2 characters, well under 60, so nothing is cut.
    EXPECT_EQ(AssetsRules::cut(QStringLiteral("🌱🌱"), 60, 60), QStringLiteral("🌱🌱"));

    // "twelve-chars" is exactly 12 characters, the limit, so it is kept whole.
    EXPECT_EQ(AssetsRules::cut(QStringLiteral("twelve-chars"), 12, 10), QStringLiteral("twelve-chars"));
    // "thirteen-char" has 13 characters, one over 12, so only the first 10 are kept: "thirteen-c"
    // plus "…".
    EXPECT_EQ(AssetsRules::cut(QStringLiteral("thirteen-char"), 12, 10), QStringLiteral("thirteen-c…"));
}

// The mark of a file listed with `by` as the node sends it.
ProvenanceMark markFor(const ordered_json &by)
{
    // The "by" value goes through BeingInfo::fromJson, the same parsing path node answers take,
    // before the first file's mark is derived.
    const BeingInfo info = BeingInfo::fromJson(ordered_json{{"files", {{{"path", "a.md"}, {"by", by}}}}});
    return AssetsRules::provenanceOf(info.files.at(0).by);
}

TEST(AssetsRules, ProvenanceMarksComeFromTheSourceOnly)
{
    const ProvenanceMark being = markFor({{"src", "being"}});
    EXPECT_EQ(being.icon, QStringLiteral("edit"));
    EXPECT_EQ(being.label, QString());
    // A file the being wrote itself gets the edit icon and a colour, but no label.
    EXPECT_EQ(being.color, QStringLiteral("#38BDF8"));

    const ProvenanceMark merge = markFor({{"src", "merge"}, {"who", "a-very-long-name"}});
    EXPECT_EQ(merge.icon, QStringLiteral("merge"));
    // A merged file's "who" is cut by the 12/10 rule: "a-very-long-name" has 16 characters, so 10
    // are kept plus "…".
    EXPECT_EQ(merge.label, QStringLiteral("a-very-lon…"));
    EXPECT_EQ(merge.color, QStringLiteral("#A855F7"));
    // A numeric "who" is shown as its decimal text.
    EXPECT_EQ(markFor({{"src", "merge"}, {"who", 12345}}).label, QStringLiteral("12345"));

    // A "user" source, a bare string instead of an object, and a missing value all give an empty
    // mark.
    for (const ordered_json &none : {ordered_json({{"src", "user"}}), ordered_json("being"), ordered_json()})
        EXPECT_TRUE(markFor(none).isEmpty()) << none.dump();
}

// ---- the avatar made from a chosen file ----

TEST(AssetsAvatar, APictureIsTurnedUprightFittedAndStrippedToAPlainJpeg)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Stored 3000×1500 with "turn a quarter clockwise" in its EXIF data.
        file.write(jpegWithOrientation(QSize(3000, 1500), QImageIOHandler::TransformationRotate90));
    }
    // The 3000×1500 picture with a quarter-turn tag is read from disk as the avatar flow would
    // read it.
    const PreparedAvatar prepared = PreparedAvatar::fromFile(path);
    ASSERT_TRUE(prepared.error.isEmpty()) << prepared.error.toStdString();
    // FF D8 is the JPEG start-of-image marker, so the output is a JPEG whatever the input was.
    EXPECT_TRUE(prepared.jpeg.startsWith("\xFF\xD8")); // JPEG
    // Neither the EXIF block nor the description text may remain in the output.
    EXPECT_FALSE(hasMarker(prepared.jpeg, "Exif"));
    EXPECT_FALSE(hasMarker(prepared.jpeg, "51.5N"));

    // Worked size: turned upright, 3000×1500 becomes 1500×3000. Scaling the long side to 1024
    // gives 1500 × 1024 / 3000 = 512, so the result is 512×1024.
    QImage out = QImage::fromData(prepared.jpeg);
    ASSERT_FALSE(out.isNull());
    // Upright (portrait) and within 1024 on both sides.
    EXPECT_EQ(out.size(), QSize(512, 1024));
    // Rotated clockwise, the red left half is now on top.
    EXPECT_GT(qRed(out.pixel(256, 100)), 200);
    // A low pixel must be blue, so the red top half is not just a whole-image tint.
    EXPECT_GT(qBlue(out.pixel(256, 900)), 200);

    // A small picture keeps its size.
    const PreparedAvatar small =
        PreparedAvatar::fromBytes(jpegWithOrientation(QSize(300, 200), QImageIOHandler::TransformationNone));
    // 300×200 is already inside 1024 on both sides, so it is not enlarged.
    EXPECT_EQ(QImage::fromData(small.jpeg).size(), QSize(300, 200));
}

TEST(AssetsAvatar, AFileThatIsNotAPictureIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Text bytes under a .png name: the extension alone must not make the file count as a
        // picture.
        file.write("just some text pretending to be a png\n");
    }
    EXPECT_EQ(PreparedAvatar::fromFile(path).error, QStringLiteral("This file is not a picture."));
    // A path that does not exist also gives an error; only its presence is checked, not its
    // wording.
    EXPECT_FALSE(PreparedAvatar::fromFile(dir.filePath(QStringLiteral("missing.jpg"))).error.isEmpty());
}

// ---- against a scripted node ----

namespace {

// Seven files, one per case the screen distinguishes: text, picture, audio with an upper-case
// extension, a text far over its cap (5,000,000 bytes), binary, a file later answered in an
// unknown encoding, and a picture that will not decode. Some entries have no "by". The resource
// summary holds a newline so first-line display can be checked.
const QByteArray kInfo = R"({
  "files": [
    {"path": "notes/idea.txt", "bytes": 12, "image": false, "by": {"src": "being"}},
    {"path": "avatar.png", "bytes": 2048, "image": true},
    {"path": "song.MP3", "bytes": 4000, "image": false, "by": {"src": "merge", "who": "a-very-long-name"}},
    {"path": "huge.txt", "bytes": 5000000, "image": false},
    {"path": "blob.bin", "bytes": 10, "image": false},
    {"path": "odd.dat", "bytes": 10, "image": false},
    {"path": "broken.png", "bytes": 10, "image": true}
  ],
  "resources": [{"summary": "First line\nsecond line"}]
})";

// Holds a scripted node on a local HTTP server, an in-memory platform and a router that records
// toasts. Tests re-route single paths afterwards to change one answer.
struct Scripted {
    HttpTestServer server;
    MemoryPlatform platform;
    // The router is declared after the server and platform, so it is destroyed first, taking the
    // screens parented to it while what they use still exists.
    FakeRouter router;

    Scripted()
    {
        server.route(QStringLiteral("/being_info"), HttpReply::json(200, kInfo));
        // The first proposal has an author name and an empty message; the second has no author
        // name, which the screen shows as coming from a peer.
        server.route(QStringLiteral("/pr/list"), HttpReply::json(200, R"({"prs": [
            {"id": "p1", "author_name": "Mira", "message": "", "summary": "1 file"},
            {"id": "p2", "message": "fix typo", "summary": ""}]})"));
        // The default read answer; tests that need other contents re-route /file_read.
        server.route(QStringLiteral("/file_read"), HttpReply::json(200, R"({"content": "hello", "enc": "utf8"})"));
    }

    // Each call makes a new screen with a fresh identity. It is parented to the router so it is
    // deleted with it, and the call waits for the first load before returning.
    AssetsScreen *open(bool owner = true)
    {
        auto *screen =
            new AssetsScreen(platform.platform(), OrvaneNode(server.base(), freshIdentity(), platform.platform()),
                             QStringLiteral("atlas"), owner, QStringLiteral("Atlas"), &router);
        screen->setParent(&router);
        EXPECT_TRUE(loaded(*screen));
        return screen;
    }
};

} // namespace

TEST(AssetsScreenTest, OwnersSeeProposalsAndEveryoneSeesFilesResourcesAndDrafts)
{
    Scripted s;
    // The draft is stored before the screen opens so the first load has to pick it up from
    // preferences.
    DraftStore::put(*s.platform.preferences, QStringLiteral("atlas"), QStringLiteral("plan.md"),
                    QStringLiteral("🌱 grow"));
    AssetsScreen *owner = s.open(true);
    // The title is the display name followed by " · files".
    EXPECT_EQ(owner->title(), QStringLiteral("Atlas · files"));
    EXPECT_TRUE(owner->error().isEmpty());
    EXPECT_TRUE(owner->avatar()->hasAvatar());
    // The avatar is served through the "orvimg" image provider, not as a file path.
    EXPECT_TRUE(owner->avatar()->source().startsWith(QStringLiteral("image://orvimg/")));

    // Read as the view reads them: each row's role by its name.
    const GadgetListModel *files = owner->files()->list();
    // All seven files from kInfo become rows, in the order listed.
    ASSERT_EQ(files->rowCount(), 7);
    EXPECT_EQ(role(files, 0, "sizeText"), QStringLiteral("12 bytes"));
    EXPECT_EQ(role(files, 0, "icon"), QStringLiteral("description"));
    EXPECT_EQ(role(files, 0, "markIcon"), QStringLiteral("edit"));
    EXPECT_EQ(role(files, 1, "icon"), QStringLiteral("image"));
    EXPECT_EQ(role(files, 2, "icon"), QStringLiteral("music_note"));
    // The label uses the same 10-character cut as the provenance mark.
    EXPECT_EQ(role(files, 2, "markLabel"), QStringLiteral("a-very-lon…"));

    const GadgetListModel *resources = owner->resources()->list();
    // Only the summary's first line is shown, but the count covers all of it: 10 + 1 (the newline)
    // + 11 = 22.
    EXPECT_EQ(role(resources, 0, "line"), QStringLiteral("First line"));
    EXPECT_EQ(role(resources, 0, "countText"), QStringLiteral("22 chars"));

    const GadgetListModel *pending = owner->proposals()->list();
    ASSERT_EQ(pending->rowCount(), 2);
    // An empty message shows "(no message)" instead of nothing.
    EXPECT_EQ(role(pending, 0, "from"), QStringLiteral("From Mira"));
    EXPECT_EQ(role(pending, 0, "message"), QStringLiteral("(no message)"));
    EXPECT_EQ(role(pending, 1, "from"), QStringLiteral("From peer"));

    const GadgetListModel *drafts = owner->drafts()->list();
    ASSERT_EQ(drafts->rowCount(), 1);
    // "🌱 grow" counts as 6: one emoji, one space and four letters. A UTF-16 count would have given
    // 7.
    EXPECT_EQ(role(drafts, 0, "countText"), QStringLiteral("6 chars · draft, not shared"));

    // Someone else: no proposals asked for, and nothing to change.
    const int listings = s.server.requestsTo(QStringLiteral("/pr/list")).size();
    AssetsScreen *visitor = s.open(false);
    EXPECT_EQ(s.server.requestsTo(QStringLiteral("/pr/list")).size(), listings);
    EXPECT_EQ(visitor->proposals()->list()->rowCount(), 0);
    EXPECT_EQ(visitor->drafts()->list()->rowCount(), 1);
    // A visitor's createFile returns a refusal text at once.
    EXPECT_FALSE(visitor->files()->createFile(QStringLiteral("x.txt"), QStringLiteral("x")).isEmpty());
    // Promoting and deleting as a visitor does nothing: no question is asked and nothing reaches
    // the node.
    visitor->drafts()->promoteDraft(QStringLiteral("plan.md"));
    visitor->files()->deleteFile(QStringLiteral("notes/idea.txt"));
    EXPECT_FALSE(visitor->question().asked);
    EXPECT_TRUE(s.server.requestsTo(QStringLiteral("/file_write")).isEmpty());
    EXPECT_TRUE(s.server.requestsTo(QStringLiteral("/file_delete")).isEmpty());
    // A visitor's opened text file is not editable.
    ASSERT_TRUE(
        ends(*visitor, QStringLiteral("open"), [&] { visitor->files()->openFile(QStringLiteral("notes/idea.txt")); }));
    // Opening still works for a visitor, but the sheet is read-only.
    EXPECT_FALSE(visitor->files()->fileSheet().editable);
    EXPECT_EQ(visitor->files()->fileSheet().content, QStringLiteral("hello"));
}

TEST(AssetsScreenTest, AFailedLoadShowsItsTextAndAFailedProposalListIsSilent)
{
    Scripted s;
    // Only the proposal listing fails here; the file load still succeeds.
    s.server.route(QStringLiteral("/pr/list"), HttpReply::json(500, R"({"error": "queue down"})"));
    AssetsScreen *screen = s.open(true);
    EXPECT_TRUE(screen->error().isEmpty());
    EXPECT_EQ(screen->proposals()->list()->rowCount(), 0);
    EXPECT_EQ(screen->files()->list()->rowCount(), 7);
    // A failed proposal listing leaves the screen without an error and shows no toast.
    EXPECT_TRUE(s.router.toasts.isEmpty());

    s.server.route(QStringLiteral("/being_info"), HttpReply::json(404, R"({"error": "no such being"})"));
    // The spy is made before reload so a quick loadFinished is not missed.
    QSignalSpy done(screen, &AssetsScreen::loadFinished);
    screen->reload();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_FALSE(screen->loading());
    // The node's own error text reaches the screen's error.
    EXPECT_TRUE(screen->error().contains(QStringLiteral("no such being"))) << screen->error().toStdString();
}

TEST(AssetsScreenTest, FilesOpenByKindWithinTheirSizeCaps)
{
    Scripted s;
    AssetsScreen *screen = s.open(true);

    // Too large for a text view: refused before anything is read.
    EXPECT_FALSE(ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("huge.txt")); }));
    EXPECT_TRUE(s.server.requestsTo(QStringLiteral("/file_read")).isEmpty());
    EXPECT_TRUE(lastToast(s.router).startsWith(QStringLiteral("huge.txt is too large to open here")));

    struct Case {
        const char *path;
        QByteArray answer;
        QString content;
        bool editable;
        bool note;
    };
    // Text with no "enc" opens editable. Base64 content shows a placeholder line instead of the
    // bytes. An unknown encoding shows the raw content read-only, with a note.
    const QList<Case> cases{
        {"notes/idea.txt", R"({"content": "hello"})", QStringLiteral("hello"), true, false},
        {"blob.bin", R"({"content": "AAEC", "enc": "b64"})", QStringLiteral("(binary file — blob.bin)"), false, false},
        // An encoding this app does not know is shown but never saved back.
        {"odd.dat", R"({"content": "=?x?=", "enc": "quoted-printable"})", QStringLiteral("=?x?="), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        s.server.route(QStringLiteral("/file_read"), HttpReply::json(200, c.answer));
        ASSERT_TRUE(
            ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QString::fromLatin1(c.path)); }));
        const FileSheetView sheet = screen->files()->fileSheet();
        EXPECT_TRUE(sheet.open);
        EXPECT_EQ(sheet.content, c.content);
        EXPECT_EQ(sheet.editable, c.editable);
        EXPECT_EQ(!sheet.note.isEmpty(), c.note);
        // Each sheet is closed so the next case starts with none open.
        screen->files()->closeFileSheet();
    }
    // A read-only sheet cannot be saved.
    s.server.route(QStringLiteral("/file_read"),
                   HttpReply::json(200, R"({"content": "=?x?=", "enc": "quoted-printable"})"));
    ASSERT_TRUE(ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("odd.dat")); }));
    // Saving a read-only sheet is ignored: the screen never becomes busy and no write is sent.
    screen->files()->saveFile(QStringLiteral("changed"));
    EXPECT_FALSE(screen->working());
    EXPECT_TRUE(s.server.requestsTo(QStringLiteral("/file_write")).isEmpty());
    screen->files()->closeFileSheet();

    // A picture that does not decode says so instead of showing an empty view.
    s.server.route(QStringLiteral("/file_read"),
                   HttpReply::json(200, R"({"content": "bm90IGFuIGltYWdl", "enc": "b64"})"));
    // The broken picture's open ends in failure with a toast, and no empty picture sheet is left
    // open.
    EXPECT_FALSE(
        ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("broken.png")); }));
    EXPECT_EQ(lastToast(s.router), QStringLiteral("This picture could not be decoded."));
    EXPECT_FALSE(screen->files()->picture().open);

    // Audio and video open in the media sheet, with the bytes decoded.
    s.server.route(QStringLiteral("/file_read"), HttpReply::json(200, R"({"content": "SUQzBAAAAAAA", "enc": "b64"})"));
    // The upper-case ".MP3" extension is still taken as audio.
    ASSERT_TRUE(ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("song.MP3")); }));
    ASSERT_NE(screen->files()->media(), nullptr);
    EXPECT_EQ(screen->files()->media()->name(), QStringLiteral("song.MP3"));
    EXPECT_FALSE(screen->files()->media()->isVideo());
    // The sheet is watched through a QPointer because it is destroyed after closeMedia, possibly
    // only once the event loop runs, hence the polling below.
    QPointer<MediaSheet> playing = screen->files()->media();
    screen->files()->closeMedia();
    EXPECT_EQ(screen->files()->media(), nullptr);
    EXPECT_TRUE(eventually([&] { return playing.isNull(); }));

    // A real one is shown from memory.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A real 8×8 PNG encoded in memory so the picture path has something that decodes.
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    s.server.route(QStringLiteral("/file_read"),
                   HttpReply::json(200, R"({"enc": "b64", "content": ")" + png.toBase64() + R"("})"));
    ASSERT_TRUE(
        ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("avatar.png")); }));
    // A decoded picture is handed to the view from memory through the image provider's "mem"
    // source.
    EXPECT_TRUE(screen->files()->picture().source.startsWith(QStringLiteral("image://orvimg/mem")));
    screen->files()->closePicture();
    EXPECT_FALSE(screen->files()->picture().open);
}

TEST(AssetsScreenTest, TheBytesThatArriveDecideNotTheSizeAFileIsListedWith)
{
    Scripted s;
    AssetsScreen *screen = s.open(true);
    // notes/idea.txt is listed as 12 bytes; the node sends far more.
    const auto answerOf = [](qint64 bytes) {
        HttpReply reply = HttpReply::json(200, R"({"enc": "utf8", "content": ")" + QByteArray(bytes, 'a') + R"("})");
        // No length announced: only the bytes as they come can tell.
        reply.noContentLength = true;
        return reply;
    };
    // The 8 MiB answer is cut off while still arriving, so its toast says "more than" and names
    // the amount read so far. An answer one character over kTextCap arrives whole and is then
    // refused as text over its cap.
    const struct {
        const char *name;
        HttpReply reply;
        QString toast;
    } cases[] = {
        {"an answer past what a text within its cap can take", answerOf(8 * 1024 * 1024),
         QStringLiteral("notes/idea.txt is too large to open here (more than 6.1 MB arrived, listed as 12 bytes; up "
                        "to 2.0 MB for this kind of file).")},
        {"a text past its cap", answerOf(AssetsRules::kTextCap + 1),
         QStringLiteral("notes/idea.txt is too large to open here (2.0 MB arrived, listed as 12 bytes; up to 2.0 MB "
                        "for text).")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        s.server.route(QStringLiteral("/file_read"), c.reply);
        EXPECT_FALSE(ends(*screen, QStringLiteral("open"),
                          [&] { screen->files()->openFile(QStringLiteral("notes/idea.txt")); }));
        EXPECT_EQ(lastToast(s.router), c.toast);
        EXPECT_TRUE(s.router.toasts.last().err);
        EXPECT_FALSE(screen->files()->fileSheet().open);
        // After a refused open, the marker of which file is opening is cleared too.
        EXPECT_TRUE(screen->files()->opening().isEmpty());
    }
    // Exactly at the cap it opens.
    s.server.route(QStringLiteral("/file_read"), answerOf(AssetsRules::kTextCap));
    ASSERT_TRUE(
        ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("notes/idea.txt")); }));
    // At exactly kTextCap characters the content opens, though the HTTP body is larger because of
    // the JSON around it; the cap applies to the content.
    EXPECT_EQ(screen->files()->fileSheet().content.size(), AssetsRules::kTextCap);
    screen->files()->closeFileSheet();

    // A picture file is shown only as the raster format its name and bytes
    // agree on: an SVG named .png is refused, not drawn by the SVG plug-in.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' "
                           "height='8'/></svg>";
    // SVG markup under a .png name and the same base64 path a real PNG takes: the bytes must agree
    // with the name's raster format.
    s.server.route(QStringLiteral("/file_read"),
                   HttpReply::json(200, R"({"enc": "b64", "content": ")" + svg.toBase64() + R"("})"));
    EXPECT_FALSE(
        ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("avatar.png")); }));
    EXPECT_EQ(lastToast(s.router), QStringLiteral("This picture could not be decoded."));
    EXPECT_FALSE(screen->files()->picture().open);
}

TEST(AssetsScreenTest, ARereadThatFindsTheFileChangedAsksBeforeOverwriting)
{
    Scripted s;
    // Writes answer with version 9, which the toast below repeats.
    s.server.route(QStringLiteral("/file_write"), HttpReply::json(200, R"({"ok": true, "version": 9})"));
    AssetsScreen *screen = s.open(true);
    ASSERT_TRUE(
        ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("notes/idea.txt")); }));

    // Unchanged text: nothing to save.
    screen->files()->saveFile(QStringLiteral("hello"));
    // Saving text identical to what was opened sends nothing and never sets the screen busy.
    EXPECT_FALSE(screen->working());

    // The node's copy changed meanwhile: the user is asked first.
    s.server.route(QStringLiteral("/file_read"), HttpReply::json(200, R"({"content": "hello from the being"})"));
    EXPECT_FALSE(
        ends(*screen, QStringLiteral("save"), [&] { screen->files()->saveFile(QStringLiteral("hello, edited")); }));
    EXPECT_EQ(screen->question().yes, QStringLiteral("Overwrite"));
    EXPECT_TRUE(s.server.requestsTo(QStringLiteral("/file_write")).isEmpty());
    // Answering yes finishes the save as its own successful end, with exactly one write.
    EXPECT_TRUE(ends(*screen, QStringLiteral("save"), [&] { screen->answer(true); }));
    ASSERT_EQ(s.server.requestsTo(QStringLiteral("/file_write")).size(), 1);
    EXPECT_EQ(lastToast(s.router), QStringLiteral("Saved notes/idea.txt · v#9"));
    // A successful save closes the sheet.
    EXPECT_FALSE(screen->files()->fileSheet().open);
}

TEST(AssetsScreenTest, MergeOutcomesAreToldApartByTheAnswer)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QString toast;
        bool ok;
    };
    // A 200 answer gives the new version in the toast. A 409 lists its conflicting paths joined by
    // ", ", or says "Could not merge" when the list is empty. Any other status reports the status
    // and the node's error text.
    const QList<Case> cases{
        {"merged", 200, R"({"version": 12})", QStringLiteral("Approved — merged as v12"), true},
        {"conflict", 409, R"({"conflicts": ["a.md", "b.md"]})", QStringLiteral("Conflict on: a.md, b.md"), false},
        {"nothing said", 409, R"({"conflicts": []})", QStringLiteral("Could not merge"), false},
        {"failure", 500, R"({"error": "disk full"})", QStringLiteral("merge PR failed (500): disk full"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new node per case, so request counts and toasts do not carry over.
        Scripted s;
        s.server.route(QStringLiteral("/pr/merge"), HttpReply::json(c.status, c.body));
        AssetsScreen *screen = s.open(true);
        // The load count before approving lets the check below see the reload that follows a
        // successful merge.
        const int loads = s.server.requestsTo(QStringLiteral("/being_info")).size();
        EXPECT_EQ(ends(*screen, QStringLiteral("approve"), [&] { screen->proposals()->approve(QStringLiteral("p1")); }),
                  c.ok);
        EXPECT_TRUE(lastToast(s.router).contains(c.toast)) << lastToast(s.router).toStdString();
        // Only the failed outcomes are shown as error toasts.
        EXPECT_EQ(s.router.toasts.last().err, !c.ok);
        if (c.ok)
            EXPECT_TRUE(eventually([&] { return s.server.requestsTo(QStringLiteral("/being_info")).size() > loads; }));
    }
}

TEST(AssetsScreenTest, RejectingAsksNamingTheAuthor)
{
    Scripted s;
    s.server.route(QStringLiteral("/pr/reject"), HttpReply::json(200, R"({"ok": true})"));
    AssetsScreen *screen = s.open(true);
    // p2 has no author name, so the question speaks of a peer.
    screen->proposals()->reject(QStringLiteral("p2"));
    EXPECT_EQ(screen->question().title, QStringLiteral("Reject this change?"));
    EXPECT_EQ(screen->question().text, QStringLiteral("Discards the proposal from a peer. Nothing is applied."));
    screen->answer(false);
    // Answering no sends nothing.
    EXPECT_TRUE(s.server.requestsTo(QStringLiteral("/pr/reject")).isEmpty());

    screen->proposals()->reject(QStringLiteral("p1"));
    // With an author name known, the question names them.
    EXPECT_TRUE(screen->question().text.contains(QStringLiteral("from Mira.")));
    EXPECT_TRUE(ends(*screen, QStringLiteral("reject"), [&] { screen->answer(true); }));
    EXPECT_EQ(lastToast(s.router), QStringLiteral("Rejected"));
}

TEST(AssetsScreenTest, ResourcesCheckTheirInputAndSayWhichStepFailed)
{
    Scripted s;
    s.server.route(QStringLiteral("/resource"), HttpReply::json(200, R"({"ok": true})"));
    // The resource step succeeds and the later version step fails, so the toast must say which one
    // failed.
    s.server.route(QStringLiteral("/save"), HttpReply::json(500, R"({"error": "versions locked"})"));
    AssetsScreen *screen = s.open(true);

    // A title alone does nothing; a bad address keeps the dialog open.
    EXPECT_EQ(screen->resources()->addResource(QStringLiteral("Just a title"), QStringLiteral("  "), QString()),
              QString());
    // An address without a scheme is refused with a problem text and sends nothing.
    EXPECT_FALSE(screen->resources()->addResource({}, {}, QStringLiteral("example.org")).isEmpty());
    EXPECT_TRUE(s.server.requestsTo(QStringLiteral("/resource")).isEmpty());
    EXPECT_TRUE(s.server.requestsTo(QStringLiteral("/resource_url")).isEmpty());

    // The added text returns no problem, yet the action ends unsuccessfully because the save step
    // failed.
    EXPECT_FALSE(ends(*screen, QStringLiteral("resource"), [&] {
        EXPECT_EQ(screen->resources()->addResource(QStringLiteral("Notes"), QStringLiteral("Some text"), {}),
                  QString());
    }));
    EXPECT_TRUE(lastToast(s.router).startsWith(
        QStringLiteral("The resource was added, but saving it as a new version failed: ")))
        << lastToast(s.router).toStdString();
}

TEST(AssetsScreenTest, StepsEndingAfterTheScreenClosedSayNothing)
{
    Scripted s;
    AssetsScreen *screen = s.open(true);
    // The read answer is delayed, so the screen is deleted while it is still on its way.
    s.server.route(QStringLiteral("/file_read"), HttpReply{200, R"({"content": "late"})", "application/json", 400});
    screen->files()->openFile(QStringLiteral("notes/idea.txt"));
    const int toasts = s.router.toasts.size();
    delete screen;
    // The wait first makes sure the request reached the server, then gives the late answer 600 ms
    // to arrive. An unchanged toast count shows the deleted screen said nothing.
    ASSERT_TRUE(eventually([&] { return !s.server.requestsTo(QStringLiteral("/file_read")).isEmpty(); }));
    QTest::qWait(600);
    EXPECT_EQ(s.router.toasts.size(), toasts);
}

TEST(AssetsScreenTest, DraftsAskBeforeTheyAreReplacedOrDeleted)
{
    Scripted s;
    // A visitor's screen still keeps drafts, since they stay on the device.
    AssetsScreen *screen = s.open(false);
    const QString id = QStringLiteral("atlas");
    // Draft names follow the same path rules as files, so a dot segment is refused.
    EXPECT_FALSE(screen->drafts()->saveDraft(QStringLiteral("../up.md"), QStringLiteral("x")).isEmpty());
    // Spaces around the name are trimmed before the draft is stored, which is why "plan.md" below
    // matches it.
    EXPECT_EQ(screen->drafts()->saveDraft(QStringLiteral(" plan.md "), QStringLiteral("one")), QString());
    EXPECT_EQ(lastToast(s.router), QStringLiteral("Draft saved — device only"));
    EXPECT_FALSE(screen->question().asked);

    // Same name again: asked first; "Cancel" keeps the first text.
    EXPECT_EQ(screen->drafts()->saveDraft(QStringLiteral("plan.md"), QStringLiteral("two")), QString());
    EXPECT_TRUE(screen->question().title.startsWith(QStringLiteral("Replace draft")));
    screen->answer(false);
    EXPECT_EQ(DraftStore::textOf(DraftStore::all(*s.platform.preferences, id).drafts, QStringLiteral("plan.md")),
              QStringLiteral("one"));

    // Deleting also asks first, and yes removes the draft from the store.
    screen->drafts()->deleteDraft(QStringLiteral("plan.md"));
    EXPECT_EQ(screen->question().title, QStringLiteral("Delete draft?"));
    screen->answer(true);
    EXPECT_TRUE(DraftStore::all(*s.platform.preferences, id).drafts.isEmpty());
    EXPECT_EQ(lastToast(s.router), QStringLiteral("Draft deleted"));

    // A store that cannot be read is kept aside and the user is told.
    s.platform.preferences->setString(DraftStore::keyFor(id), QStringLiteral("{broken"));
    QSignalSpy done(screen, &AssetsScreen::loadFinished);
    screen->reload();
    ASSERT_TRUE(done.wait(30000));
    // The unreadable store produces an error toast.
    EXPECT_TRUE(s.router.toasts.last().err);
    EXPECT_EQ(screen->drafts()->saveDraft(QStringLiteral("fresh.md"), QStringLiteral("x")), QString());
    // After a new save, the unreadable text is found under the aside key, so it was kept rather
    // than overwritten.
    EXPECT_EQ(s.platform.preferences->getString(DraftStore::asideKey(id)), QStringLiteral("{broken"));
}

TEST(AssetsScreenTest, ADraftTheDeviceCannotKeepStaysInTheEditorAndSaysWhy)
{
    Scripted s;
    AssetsScreen *screen = s.open(false);
    const QString id = QStringLiteral("atlas");
    DraftStore::put(*s.platform.preferences, id, QStringLiteral("plan.md"), QStringLiteral("one"));
    QSignalSpy keepEditing(screen->drafts(), &DraftsController::keepEditing);
    // From here on, preference writes fail, so no draft change can be stored.
    s.platform.preferences->failWrites = true; // a full disk

    // A new draft: the dialog stays open with the reason, its text untouched.
    const QString reason = screen->drafts()->saveDraft(QStringLiteral("fresh.md"), QStringLiteral("typed"));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("The draft was not saved:"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("Nothing was lost")));
    EXPECT_TRUE(s.router.toasts.last().err);

    // Replacing one: asked first, so the dialog has closed; the text comes
    // back to it with the reason.
    EXPECT_EQ(screen->drafts()->saveDraft(QStringLiteral("plan.md"), QStringLiteral("two")), QString());
    screen->answer(true);
    ASSERT_EQ(keepEditing.size(), 1);
    EXPECT_EQ(keepEditing[0][0].toString(), QStringLiteral("plan.md"));
    EXPECT_EQ(keepEditing[0][1].toString(), QStringLiteral("two"));
    EXPECT_TRUE(keepEditing[0][2].toString().startsWith(QStringLiteral("The draft was not saved:")));

    // Deleting: the draft stays, and the user hears why.
    screen->drafts()->deleteDraft(QStringLiteral("plan.md"));
    screen->answer(true);
    EXPECT_TRUE(lastToast(s.router).startsWith(QStringLiteral("The draft was not deleted:")));
    EXPECT_TRUE(s.router.toasts.last().err);

    // After all three failures, the store holds exactly the draft written before failWrites was
    // set.
    EXPECT_EQ(DraftStore::all(*s.platform.preferences, id).drafts,
              (DraftStore::Drafts{{QStringLiteral("plan.md"), QStringLiteral("one")}}));
}

TEST(AssetsScreenTest, CopyAndShareHandOnTheContentAsOpened)
{
    Scripted s;
    AssetsScreen *screen = s.open(true);
    ASSERT_TRUE(
        ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("notes/idea.txt")); }));

    // Copy puts the opened text on the clipboard and confirms with a toast.
    screen->files()->copyContent();
    EXPECT_EQ(s.platform.clipboard->text(), QStringLiteral("hello"));
    EXPECT_EQ(lastToast(s.router), QStringLiteral("Copied to clipboard"));

    // Shared: the last path segment is the subject, and nothing more is said.
    const int toasts = s.router.toasts.size();
    // Sharing may end after this call returns, hence the wait. The subject is the last path
    // segment, and a completed share adds no toast.
    screen->files()->shareContent();
    ASSERT_TRUE(eventually([&] { return s.platform.shareSheet->shared.size() == 1; }));
    EXPECT_EQ(s.platform.shareSheet->shared[0].subject, QStringLiteral("idea.txt"));
    EXPECT_EQ(s.platform.shareSheet->shared[0].text, QStringLiteral("hello"));
    EXPECT_EQ(s.router.toasts.size(), toasts);

    // A desktop without share targets copies instead, and says so.
    s.platform.shareSheet->outcome = ShareSheet::Outcome::CopiedToClipboard;
    screen->files()->shareContent();
    ASSERT_TRUE(eventually([&] { return s.router.toasts.size() == toasts + 1; }));
    EXPECT_EQ(lastToast(s.router), QStringLiteral("No share target — copied to clipboard instead"));
}

// ---- against a real development node ----

#ifdef ORVANE_HAVE_DEVNODE

using orvane::test::LocalNode;

namespace {

BeingSeed seedFor(const char *name)
{
    return BeingSeed{QString::fromUtf8(name), QStringLiteral("I keep things."), 12, 12, 12};
}

// Two identities, each with its own in-memory platform: the owner, and "pal", who proposes and
// later visits.
struct RealNode {
    LocalNode local;
    MemoryPlatform platform, palPlatform;
    FakeRouter router;
    OrvaneNode owner{local.url(), freshIdentity(), platform.platform()};
    OrvaneNode pal{local.url(), freshIdentity(), palPlatform.platform()};
    const QString id = QStringLiteral("garden");

    RealNode()
    {
        owner.setCacheHintSink({});
        pal.setCacheHintSink({});
        // Both log in, and the owner creates the being every test here uses.
        EXPECT_TRUE(await(owner.login()));
        EXPECT_TRUE(await(pal.login()));
        await(owner.create(id, seedFor("Garden")));
    }

    AssetsScreen *open(const OrvaneNode &as, bool isOwner)
    {
        // The platform follows the role, so the visitor's preferences and drafts stay apart from
        // the owner's.
        auto *screen = new AssetsScreen(isOwner ? platform.platform() : palPlatform.platform(), as, id, isOwner,
                                        QStringLiteral("Garden"), &router);
        screen->setParent(&router);
        EXPECT_TRUE(loaded(*screen));
        EXPECT_TRUE(screen->error().isEmpty()) << screen->error().toStdString();
        return screen;
    }

    // Gives the paths of the screen's current file rows, in list order.
    QStringList paths(AssetsScreen &screen)
    {
        QStringList out;
        for (const FileRow &file : screen.files()->list()->items())
            out << file.path;
        return out;
    }

    // Posts a proposal as pal straight to /pr/create, with one file change, and returns the
    // proposal id from the answer.
    QString propose(const char *path, const char *content, const char *message)
    {
        ordered_json body;
        body["being_id"] = id.toStdString();
        body["message"] = message;
        body["changes"] = ordered_json::array({{{"path", path}, {"content", content}}});
        const HttpResponse r = await(pal._post(QStringLiteral("/pr/create"), body, true));
        EXPECT_EQ(r.status, 200) << r.body.constData();
        return QString::fromStdString(ordered_json::parse(r.body.toStdString()).at("pr_id").get<std::string>());
    }
};

} // namespace

TEST(AssetsScreenFlow, CreateEditSaveAndDeleteFilesOnARealNode)
{
    RealNode n;
    AssetsScreen *screen = n.open(n.owner, true);

    // An empty path segment is refused before anything is sent.
    EXPECT_FALSE(screen->files()->createFile(QStringLiteral("notes//x"), QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(ends(*screen, QStringLiteral("create"), [&] {
        // The spaces are trimmed, so the file is created at notes/idea.txt and the toast carries
        // the new version.
        EXPECT_EQ(screen->files()->createFile(QStringLiteral(" notes/idea.txt "), QStringLiteral("first")), QString());
    }));
    EXPECT_TRUE(lastToast(n.router).startsWith(QStringLiteral("Created notes/idea.txt · v#")));
    ASSERT_TRUE(eventually([&] { return n.paths(*screen).contains(QStringLiteral("notes/idea.txt")); }));

    // Creating onto an existing path asks first.
    screen->files()->createFile(QStringLiteral("notes/idea.txt"), QStringLiteral("clobber"));
    EXPECT_EQ(screen->question().title, QStringLiteral("Replace notes/idea.txt?"));
    screen->answer(false);
    EXPECT_EQ(await(n.owner.fileRead(n.id, QStringLiteral("notes/idea.txt"))).content, QStringLiteral("first"));

    // Edit and save.
    ASSERT_TRUE(
        ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("notes/idea.txt")); }));
    EXPECT_TRUE(screen->files()->fileSheet().editable);
    EXPECT_TRUE(ends(*screen, QStringLiteral("save"), [&] { screen->files()->saveFile(QStringLiteral("second")); }));
    EXPECT_EQ(await(n.owner.fileRead(n.id, QStringLiteral("notes/idea.txt"))).content, QStringLiteral("second"));

    // A change made elsewhere between opening and saving is noticed.
    ASSERT_TRUE(
        ends(*screen, QStringLiteral("open"), [&] { screen->files()->openFile(QStringLiteral("notes/idea.txt")); }));
    // Written through the owner's node object directly, not the screen, so the screen's opened
    // copy is now stale.
    await(n.owner.fileWrite(n.id, QStringLiteral("notes/idea.txt"), QStringLiteral("written by another device")));
    // The save finds the change, ends unsuccessfully and asks; answering no keeps the other
    // device's text.
    EXPECT_FALSE(ends(*screen, QStringLiteral("save"), [&] { screen->files()->saveFile(QStringLiteral("third")); }));
    ASSERT_TRUE(screen->question().asked);
    screen->answer(false);
    EXPECT_EQ(await(n.owner.fileRead(n.id, QStringLiteral("notes/idea.txt"))).content,
              QStringLiteral("written by another device"));
    screen->files()->closeFileSheet();

    // Delete, after the question.
    screen->files()->deleteFile(QStringLiteral("notes/idea.txt"));
    EXPECT_EQ(screen->question().title, QStringLiteral("Delete file?"));
    EXPECT_TRUE(ends(*screen, QStringLiteral("delete"), [&] { screen->answer(true); }));
    EXPECT_EQ(lastToast(n.router), QStringLiteral("Deleted notes/idea.txt"));
    ASSERT_TRUE(eventually([&] { return !n.paths(*screen).contains(QStringLiteral("notes/idea.txt")); }));
}

TEST(AssetsScreenFlow, ResourcesFromTextAndFromAPage)
{
    RealNode n;
    HttpTestServer site;
    // A local page with a <title>, so the page resource has a title to report.
    site.route(QStringLiteral("/article"),
               HttpReply{200, "<html><head><title>Seeds</title></head><body><p>Plant in spring.</p></body></html>",
                         "text/html"});
    AssetsScreen *screen = n.open(n.owner, true);

    EXPECT_TRUE(ends(*screen, QStringLiteral("resource"), [&] {
        // A text resource is saved as a new version, as the toast says.
        screen->resources()->addResource(QStringLiteral("Care"), QStringLiteral("Water daily."), {});
    }));
    EXPECT_TRUE(lastToast(n.router).startsWith(QStringLiteral("Saved as version #")));

    EXPECT_TRUE(ends(*screen, QStringLiteral("resource"),
                     [&] { screen->resources()->addResource({}, {}, site.base() + QStringLiteral("/article")); }));
    const QString kept = QStringLiteral("Kept “Seeds” (");
    EXPECT_TRUE(lastToast(n.router).startsWith(kept)) << lastToast(n.router).toStdString();
    ASSERT_TRUE(eventually([&] { return screen->resources()->list()->rowCount() == 2; }));
}

TEST(AssetsScreenFlow, DraftsPromoteToLiveFiles)
{
    RealNode n;
    AssetsScreen *screen = n.open(n.owner, true);
    // Saving a draft works on the owner's screen as well; the list updates after the save.
    screen->drafts()->saveDraft(QStringLiteral("plan.md"), QStringLiteral("dig"));
    ASSERT_TRUE(eventually([&] { return screen->drafts()->list()->rowCount() == 1; }));
    // Promoting writes the draft's text to the being, then removes the draft and lists the file.
    EXPECT_TRUE(
        ends(*screen, QStringLiteral("promote"), [&] { screen->drafts()->promoteDraft(QStringLiteral("plan.md")); }));
    EXPECT_EQ(lastToast(n.router), QStringLiteral("Promoted — \"plan.md\" is live on the being now"));
    EXPECT_EQ(await(n.owner.fileRead(n.id, QStringLiteral("plan.md"))).content, QStringLiteral("dig"));
    ASSERT_TRUE(
        eventually([&] { return screen->drafts()->list()->rowCount() == 0 && n.paths(*screen).contains("plan.md"); }));

    // Onto an existing file: asked first, and "Cancel" keeps both.
    screen->drafts()->saveDraft(QStringLiteral("plan.md"), QStringLiteral("rake"));
    ASSERT_TRUE(eventually([&] { return screen->drafts()->list()->rowCount() == 1; }));
    // Promoting onto a file that now exists asks first. Cancel keeps the live text and the draft.
    screen->drafts()->promoteDraft(QStringLiteral("plan.md"));
    EXPECT_EQ(screen->question().title, QStringLiteral("Replace plan.md?"));
    screen->answer(false);
    EXPECT_EQ(await(n.owner.fileRead(n.id, QStringLiteral("plan.md"))).content, QStringLiteral("dig"));
    EXPECT_EQ(screen->drafts()->list()->rowCount(), 1);
}

TEST(AssetsScreenFlow, ProposalsMergeCleanlyOrReportTheirConflicts)
{
    RealNode n;
    // beds.md exists before the proposals, so one proposal changes it and the other adds a new
    // file.
    await(n.owner.fileWrite(n.id, QStringLiteral("beds.md"), QStringLiteral("tulips")));
    // The grant lets pal propose changes to the owner's being.
    await(n.owner.shareGrant(n.owner.identity().createGrant(n.pal.identity().pubHex(), n.id)));
    const QString clean = n.propose("ideas.md", "roses", "add an ideas file");
    const QString clash = n.propose("beds.md", "daisies", "replant the beds");

    AssetsScreen *screen = n.open(n.owner, true);
    ASSERT_EQ(screen->proposals()->list()->rowCount(), 2);
    EXPECT_TRUE(ends(*screen, QStringLiteral("approve"), [&] { screen->proposals()->approve(clean); }));
    EXPECT_TRUE(lastToast(n.router).startsWith(QStringLiteral("Approved — merged as v")));
    ASSERT_TRUE(eventually([&] { return n.paths(*screen).contains(QStringLiteral("ideas.md")); }));
    // Finds the merged file's row, or an empty row if it is missing, so the mark check below fails
    // instead of crashing.
    const FileRow merged = [&] {
        for (const FileRow &file : screen->files()->list()->items())
            if (file.path == QStringLiteral("ideas.md"))
                return file;
        return FileRow();
    }();
    // A merged file is marked with the merge icon.
    EXPECT_EQ(merged.markIcon, QStringLiteral("merge"));

    // The owner changes beds.md after the proposal was made, so approving it now conflicts on that
    // path.
    await(n.owner.fileWrite(n.id, QStringLiteral("beds.md"), QStringLiteral("sunflowers")));
    EXPECT_FALSE(ends(*screen, QStringLiteral("approve"), [&] { screen->proposals()->approve(clash); }));
    EXPECT_EQ(lastToast(n.router), QStringLiteral("Conflict on: beds.md"));

    // The proposer looks at a public being: no proposals, no changes.
    await(n.owner.publishBeing(n.id));
    AssetsScreen *visitor = n.open(n.pal, false);
    EXPECT_EQ(visitor->proposals()->list()->rowCount(), 0);
    EXPECT_TRUE(n.paths(*visitor).contains(QStringLiteral("ideas.md")));
}

TEST(AssetsScreenFlow, TheAvatarUploadedIsAPlainJpegWithinBounds)
{
    RealNode n;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("me.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 2400×1600 with a quarter-turn tag becomes 1600×2400 upright.
        file.write(jpegWithOrientation(QSize(2400, 1600), QImageIOHandler::TransformationRotate90));
    }
    AssetsScreen *screen = n.open(n.owner, true);
    EXPECT_FALSE(screen->avatar()->hasAvatar());
    // The version is read before the change so the check below can see it rise by exactly one.
    const qint64 before = screen->avatar()->version();
    EXPECT_TRUE(
        ends(*screen, QStringLiteral("avatar"), [&] { screen->avatar()->setFromFile(QUrl::fromLocalFile(path)); }));
    EXPECT_EQ(lastToast(n.router), QStringLiteral("Image changed"));
    EXPECT_EQ(screen->avatar()->version(), before + 1);
    ASSERT_TRUE(eventually([&] { return screen->avatar()->hasAvatar(); }));

    // The avatar is fetched from the node's public address to check what was actually stored.
    const HttpResponse served =
        await(HttpClient::get(QUrl(n.local.url() + QStringLiteral("/public/garden/avatar")), {}, HttpLimits{}));
    ASSERT_EQ(served.status, 200);
    EXPECT_TRUE(served.body.startsWith("\xFF\xD8"));
    EXPECT_FALSE(served.body.contains("Exif"));
    EXPECT_FALSE(served.body.contains("51.5N"));
    const QImage image = QImage::fromData(served.body);
    // Upright: 1600 wide stored, turned, and fitted into 1024.
    EXPECT_EQ(image.height(), 1024);
    // Worked size: 1600 × 1024 / 2400 ≈ 682.7, rounded to 683. The tolerance of 1 allows either
    // rounding.
    EXPECT_NEAR(image.width(), 683, 1);

    // Not a picture: refused before anything is sent.
    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain words");
    }
    // Text bytes under a .jpg name are refused before upload, with the same message as the file
    // test above.
    EXPECT_FALSE(
        ends(*screen, QStringLiteral("avatar"), [&] { screen->avatar()->setFromFile(QUrl::fromLocalFile(text)); }));
    EXPECT_EQ(lastToast(n.router), QStringLiteral("This file is not a picture."));
}

#endif
