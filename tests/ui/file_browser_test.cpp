// The app's own file dialog's folder listing and its checks of a typed file
// name, on real folders in a temporary directory.
#include "ui/file_browser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// Each test gets a fresh temporary directory with a hidden folder, two folders that differ only by
// a number, and files whose suffixes differ in case, so the ordering and filtering can be checked
// against known names.
class FileBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary directory could not be made, this assertion ends SetUp before any
        // folder or file is created in it.
        ASSERT_TRUE(dir.isValid());
        QDir root(dir.path());
        // "docs 9" and "docs 10" let the expected listing check that numbers inside names compare
        // by value, so "docs 9" comes before "docs 10".
        for (const char *folder : {"photos", "Archive", ".hidden-folder", "docs 10", "docs 9"})
            ASSERT_TRUE(root.mkdir(QString::fromLatin1(folder)));
        // Each file holds 1500 bytes, which is why notes.txt's size text is expected to contain
        // "1.5". ".secret.png" and ".hidden-folder" appear in no expected listing.
        for (const char *file : {"b.PNG", "a.jpg", "notes.txt", "z.png", ".secret.png", "img10.png", "img9.png"})
            touch(root.filePath(QString::fromLatin1(file)), 1500);
        touch(root.filePath(QStringLiteral("photos/inside.png")));
    }

    QUrl url(const QString &relative = {}) const
    {
        // With an empty argument this is the temporary root itself. Otherwise the name is joined
        // to it, so url("photos") is the file URL that folder() is compared against after entering
        // photos.
        return QUrl::fromLocalFile(relative.isEmpty() ? dir.path() : QDir(dir.path()).filePath(relative));
    }

    QTemporaryDir dir;

    static void touch(const QString &path, qint64 size = 0)
    {
        QFile file(path);
        // This assertion returns only from touch, because the helper is void, so the calling test
        // keeps running after a failed open. The message names the path that could not be opened.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(QByteArray(size, 'x'));
    }

    // Waits (with the event loop turning) until the browser has its listing.
    static bool listed(FileBrowser &browser)
    {
        // A listing that never finishes fails after 20 seconds instead of hanging the test run.
        QDeadlineTimer deadline(std::chrono::seconds(20));
        while (browser.loading()) {
            if (deadline.hasExpired())
                return false;
            // Turning the event loop lets results queued for the browser's thread be delivered.
            // The short sleep keeps the loop from spinning at full speed.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        return true;
    }

    static QStringList names(const FileBrowser &browser)
    {
        QStringList out;
        // Names are read row by row, so the list reflects the display order that the expected
        // lists spell out.
        for (int row = 0; row < browser.rows().rowCount(); ++row)
            out << browser.rows().nameAt(row);
        return out;
    }
};

} // namespace

TEST_F(FileBrowserTest, ListsFoldersFirstThenMatchingFilesInTheOrderPeopleExpect)
{
    struct Case {
        const char *what;
        QStringList filters;
        int filterIndex;
        QStringList expected;
    };
    // Folders come before files in every case, ordered without regard to case and with numbers
    // compared by value.
    const QStringList folders{"Archive", "docs 9", "docs 10", "photos"};
    const Case cases[] = {
        {"no filter", {}, 0, folders + QStringList{"a.jpg", "b.PNG", "img9.png", "img10.png", "notes.txt", "z.png"}},
        {"images, any case of the suffix",
         {"Images (*.png *.jpg)", "All files (*)"},
         0,
         folders + QStringList{"a.jpg", "b.PNG", "img9.png", "img10.png", "z.png"}},
        {"the second filter chosen",
         {"Images (*.png *.jpg)", "Text files (*.txt)"},
         1,
         folders + QStringList{"notes.txt"}},
        {"a filter without patterns shows everything",
         {"Everything"},
         0,
         folders + QStringList{"a.jpg", "b.PNG", "img9.png", "img10.png", "notes.txt", "z.png"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FileBrowser browser;
        browser.setNameFilters(c.filters);
        browser.setFilterIndex(c.filterIndex);
        // Setting the filters alone must not read the folder; the listing starts only with show().
        EXPECT_EQ(browser.rows().rowCount(), 0) << "nothing is read before the dialog shows";
        browser.show(url());
        ASSERT_TRUE(listed(browser));
        EXPECT_EQ(names(browser), c.expected);
        EXPECT_EQ(browser.error(), QString());
    }
}

TEST_F(FileBrowserTest, RowsCarryWhatTheDialogShowsAndActivatingAFolderEntersIt)
{
    FileBrowser browser;
    browser.show(url());
    ASSERT_TRUE(listed(browser));
    // indexOf gives -1 for a missing name. The assertions below stop the test before such a row
    // would be used.
    const int photos = static_cast<int>(names(browser).indexOf("photos"));
    const int notes = static_cast<int>(names(browser).indexOf("notes.txt"));
    ASSERT_GE(photos, 0);
    ASSERT_GE(notes, 0);
    EXPECT_TRUE(browser.rows().data(browser.rows().index(photos), FileEntries::IsFolderRole).toBool());
    EXPECT_EQ(browser.rows().data(browser.rows().index(photos), FileEntries::SizeTextRole).toString(), QString());
    EXPECT_FALSE(browser.rows().data(browser.rows().index(notes), FileEntries::IsFolderRole).toBool());
    EXPECT_TRUE(browser.rows().data(browser.rows().index(notes), FileEntries::SizeTextRole).toString().contains("1.5"));

    // Activating a file returns its URL and stays in the same folder, which is why photos can
    // still be activated next.
    EXPECT_EQ(browser.activate(notes), url("notes.txt")) << "a file is the answer";
    EXPECT_EQ(browser.activate(photos), QUrl()) << "a folder is entered, not answered";
    EXPECT_EQ(browser.folder(), url("photos"));
    ASSERT_TRUE(listed(browser));
    EXPECT_EQ(names(browser), QStringList{"inside.png"});
    // After entering photos only row 0 exists, so row 7 is out of range and yields an empty URL.
    EXPECT_EQ(browser.activate(7), QUrl()) << "a row that does not exist";

    browser.goUp();
    ASSERT_TRUE(listed(browser));
    EXPECT_EQ(browser.folder(), url());
    EXPECT_TRUE(names(browser).contains("photos"));
}

TEST_F(FileBrowserTest, AFolderThatCannotBeListedFallsBackOrSaysSo)
{
    FileBrowser browser;
    browser.show(QUrl(QStringLiteral("https://example.com/files/")));
    // A non-local URL, a missing folder and a path to a file all leave the browser in the home
    // folder.
    EXPECT_EQ(browser.folder(), QUrl::fromLocalFile(QDir::homePath())) << "only local folders are listed";
    browser.show(url("no/such/folder"));
    EXPECT_EQ(browser.folder(), QUrl::fromLocalFile(QDir::homePath()));
    browser.show(url("notes.txt"));
    EXPECT_EQ(browser.folder(), QUrl::fromLocalFile(QDir::homePath())) << "a file is no folder";
    ASSERT_TRUE(listed(browser));

    // A folder that goes away between showing and listing.
    QDir(dir.path()).mkdir("gone");
    // The folder exists when shown and is removed before its listing is read. After a reload the
    // browser must show no rows and report an error.
    browser.show(url("gone"));
    QDir(dir.path()).rmdir("gone");
    ASSERT_TRUE(listed(browser));
    browser.reload();
    ASSERT_TRUE(listed(browser));
    EXPECT_EQ(browser.rows().rowCount(), 0);
    EXPECT_FALSE(browser.error().isEmpty());
}

TEST_F(FileBrowserTest, OnlyTheListingOfTheFolderShownLastIsKept)
{
    // A big folder read first and a small one asked for straight after: the
    // big one's listing, whenever it arrives, must not replace the small one's.
    QDir root(dir.path());
    ASSERT_TRUE(root.mkdir("big"));
    // Three thousand files make the first listing likely to finish after the small folder's
    // listing, which is the race this test checks.
    for (int i = 0; i < 3000; ++i)
        touch(root.filePath(QStringLiteral("big/f%1.txt").arg(i)));
    FileBrowser browser;
    browser.show(url("big"));
    browser.show(url("photos"));
    ASSERT_TRUE(listed(browser));
    // Let any late listing arrive.
    QThreadPool::globalInstance()->waitForDone(20000);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(names(browser), QStringList{"inside.png"});
}

TEST(FileBrowserNames, ATypedNameSavesIntoTheFolderShownOrIsExplained)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileBrowser browser;
    browser.show(QUrl::fromLocalFile(dir.path()));
    const QString in = dir.path() + "/";
    struct Case {
        const char *what;
        QString name;
        QString suffix;
        QString expected; // "" for a refused name
    };
    const Case cases[] = {
        {"a plain name gets the suffix", "export", "txt", in + "export.txt"},
        {"a suffix with a dot", "export", ".txt", in + "export.txt"},
        {"a name with its own suffix keeps it", "export.md", "txt", in + "export.md"},
        {"no default suffix", "export", "", in + "export"},
        {"spaces around are dropped", "  my key  ", "txt", in + "my key.txt"},
        {"a path is refused", "../outside", "txt", ""},
        {"an absolute path is refused", "/etc/passwd", "", ""},
        {"dot-dot", "..", "", ""},
        {"dot", ".", "", ""},
        {"empty", "   ", "txt", ""},
        {"too long", QString(300, QLatin1Char('a')), "txt", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The empty-string column doubles as the refusal marker. A refused name gives an empty
        // URL, whose local file is also empty.
        const QUrl target = browser.saveTarget(c.name, c.suffix);
        EXPECT_EQ(target.toLocalFile(), c.expected);
        // nameProblem must explain a name exactly when saveTarget refuses it, keeping the two
        // checks in step.
        EXPECT_EQ(browser.nameProblem(c.name).isEmpty(), !c.expected.isEmpty());
    }
}

TEST(FileBrowserNames, PatternsComeFromTheFilterLabel)
{
    struct Case {
        QString filter;
        QStringList expected;
    };
    const Case cases[] = {
        {"Images (*.jpg *.png)", {"*.jpg", "*.png"}},
        {"Text files (*.txt)", {"*.txt"}},
        {"All files (*)", {"*"}},
        {"Everything", {"*"}},
        {"Odd ()", {"*"}},
        {"", {"*"}},
    };
    // A label with no parenthesised patterns, with empty parentheses, or with no text at all
    // yields the single pattern "*".
    for (const Case &c : cases)
        EXPECT_EQ(FileBrowser::patternsOf(c.filter), c.expected) << c.filter.toStdString();
}
