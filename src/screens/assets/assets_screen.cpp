#include "assets_screen.h"

#include "avatar_image.h"
#include "screens/assets/media_sheet.h"
#include "screens/avatar_initial.h"
#include "services/errors.h"
#include "services/media_paths.h"
#include "ui/image_view_provider.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QImageReader>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane {

namespace {

qsizetype codePoints(const QString &text)
{
    return text.toUcs4().size();
}

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 KB").arg(qMax<qint64>(1, (bytes + 1023) / 1024));
}

// The worker's half of opening a picture file: the Base64 text decoded and
// the picture's header read, with the reader's allocation limit in force.
struct DecodedFile {
    QByteArray bytes;
    bool ok = false;
    QString problem;
};

DecodedFile decodeBase64(const QString &content, bool picture)
{
    DecodedFile out;
    const auto result = QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        out.problem = QStringLiteral("The node sent this file in a form that cannot be decoded.");
        return out;
    }
    out.bytes = *result;
    if (picture) {
        QByteArray data = out.bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
            out.problem = QStringLiteral("This picture could not be decoded.");
            return out;
        }
    }
    out.ok = true;
    return out;
}

} // namespace

AssetsScreen::AssetsScreen(Platform platform, OrvaneNode node, QString beingId, bool owner, QString name,
                           Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_node(std::move(node)), m_beingId(std::move(beingId)),
      m_owner(owner), m_name(std::move(name)), m_router(router), m_avatarVersion(QDateTime::currentMSecsSinceEpoch())
{
    if (m_router)
        reload();
}

AssetsScreen::~AssetsScreen()
{
    if (m_picture.open)
        ImageViewProvider::releaseLocal(m_picture.source);
    if (m_media)
        m_media->close();
}

// ---- rules ----

QString AssetsScreen::pathProblem(const QString &path, const QString &noun)
{
    const QString The = QStringLiteral("A ") + noun;
    if (path.isEmpty())
        return QStringLiteral("Enter a %1.").arg(noun);
    if (path.size() > 255)
        return QStringLiteral("%1 can have at most 255 characters.").arg(The);
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            return QStringLiteral("%1 cannot contain control characters or line breaks.").arg(The);
        if (c == QLatin1Char('\\'))
            return QStringLiteral("%1 cannot contain “\\”; use “/” between folders.").arg(The);
    }
    if (path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')))
        return QStringLiteral("%1 cannot start or end with “/”.").arg(The);
    for (const QString &part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("%1 cannot have an empty, “.” or “..” part.").arg(The);
    return {};
}

QString AssetsScreen::urlProblem(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty())
        return QStringLiteral("Enter a full web address starting with http:// or https://.");
    return {};
}

QString AssetsScreen::cut(const QString &text, int limit, int keep)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype keepEnd = 0;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        if (count == keep)
            keepEnd = graphemes.position();
        if (count > limit)
            return text.left(keepEnd) + QStringLiteral("…");
    }
    return text;
}

QString AssetsScreen::kindOf(const QString &path, bool image)
{
    if (image)
        return QStringLiteral("image");
    if (isAudioPath(path))
        return QStringLiteral("audio");
    if (isVideoPath(path))
        return QStringLiteral("video");
    return QStringLiteral("text");
}

qint64 AssetsScreen::capFor(const QString &kind)
{
    if (kind == QLatin1String("image"))
        return kImageCap;
    if (kind == QLatin1String("audio") || kind == QLatin1String("video"))
        return kMediaCap;
    return kTextCap;
}

QVariantMap AssetsScreen::provenanceOf(const FileAuthor &by)
{
    switch (by.source) {
    case FileAuthor::Source::Being:
        return {{QStringLiteral("icon"), QStringLiteral("edit")},
                {QStringLiteral("label"), QString()},
                {QStringLiteral("color"), QStringLiteral("#38BDF8")}};
    case FileAuthor::Source::Merge:
        return {{QStringLiteral("icon"), QStringLiteral("merge")},
                {QStringLiteral("label"), cut(by.who, 12, 10)},
                {QStringLiteral("color"), QStringLiteral("#A855F7")}};
    case FileAuthor::Source::Unknown:
        break;
    }
    return {};
}

// ---- state ----

QString AssetsScreen::initial() const
{
    const QString first = avatarInitial(m_name);
    return first.isEmpty() ? QStringLiteral("?") : first;
}

QVariantList AssetsScreen::files() const
{
    QVariantList out;
    for (const FileEntry &file : m_files) {
        const QString path = file.path;
        const bool image = file.image;
        const QVariantMap mark = provenanceOf(file.by);
        QString icon = QStringLiteral("description");
        if (image)
            icon = QStringLiteral("image");
        else if (isAudioPath(path))
            icon = QStringLiteral("music_note");
        else if (isVideoPath(path))
            icon = QStringLiteral("movie");
        const qint64 bytes = file.bytes;
        out.append(QVariantMap{{QStringLiteral("path"), path},
                               {QStringLiteral("bytes"), double(bytes)},
                               {QStringLiteral("sizeText"), QStringLiteral("%1 bytes").arg(bytes)},
                               {QStringLiteral("icon"), icon},
                               {QStringLiteral("markIcon"), mark.value(QStringLiteral("icon"))},
                               {QStringLiteral("markLabel"), mark.value(QStringLiteral("label"))},
                               {QStringLiteral("markColor"), mark.value(QStringLiteral("color"))}});
    }
    return out;
}

QVariantList AssetsScreen::resources() const
{
    QVariantList out;
    for (const ResourceEntry &resource : m_resources) {
        const QString summary = resource.summary;
        const QString firstLine = summary.section(QLatin1Char('\n'), 0, 0);
        out.append(QVariantMap{{QStringLiteral("line"), cut(firstLine, 60, 60)},
                               {QStringLiteral("countText"), QStringLiteral("%1 chars").arg(codePoints(summary))},
                               {QStringLiteral("summary"), summary}});
    }
    return out;
}

QVariantList AssetsScreen::pending() const
{
    QVariantList out;
    for (const Proposal &proposal : m_pending) {
        const QString author = proposal.authorName;
        const QString message = proposal.message;
        out.append(QVariantMap{
            {QStringLiteral("id"), proposal.id},
            {QStringLiteral("author"), author},
            {QStringLiteral("from"), QStringLiteral("From ") + (author.isEmpty() ? QStringLiteral("peer") : author)},
            {QStringLiteral("message"), message.isEmpty() ? QStringLiteral("(no message)") : message},
            {QStringLiteral("summary"), proposal.summary}});
    }
    return out;
}

QVariantList AssetsScreen::drafts() const
{
    QVariantList out;
    for (const auto &[name, text] : m_drafts)
        out.append(QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("countText"), QStringLiteral("%1 chars · draft, not shared").arg(codePoints(text))}});
    return out;
}

bool AssetsScreen::hasAvatar() const
{
    for (const FileEntry &file : m_files)
        if (file.path.startsWith(QLatin1String("avatar.")))
            return true;
    return false;
}

QString AssetsScreen::avatarUrl() const
{
    return m_node.base() + QStringLiteral("/public/") + QString::fromLatin1(QUrl::toPercentEncoding(m_beingId)) +
           QStringLiteral("/avatar?v=") + QString::number(m_avatarVersion);
}

QString AssetsScreen::avatarSource() const
{
    return hasAvatar() ? ImageViewProvider::roundSourceFor(avatarUrl()) : QString();
}

QString AssetsScreen::avatarFullSource() const
{
    return hasAvatar() ? ImageViewProvider::sourceFor(avatarUrl()) : QString();
}

FileSheetView AssetsScreen::fileSheet() const
{
    return m_sheet;
}

PictureView AssetsScreen::picture() const
{
    return m_picture;
}

QObject *AssetsScreen::mediaObject() const
{
    return m_media.data();
}

QUrl AssetsScreen::pictureFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return QUrl::fromLocalFile(pictures);
    return QUrl::fromLocalFile(QDir::homePath());
}

AssetsQuestion AssetsScreen::question() const
{
    return m_question;
}

bool AssetsScreen::hasFile(const QString &path) const
{
    for (const FileEntry &file : m_files)
        if (file.path == path)
            return true;
    return false;
}

QString AssetsScreen::authorOf(const QString &proposalId, const QString &fallback) const
{
    for (const Proposal &proposal : m_pending)
        if (proposal.id == proposalId) {
            const QString author = proposal.authorName;
            return author.isEmpty() ? fallback : author;
        }
    return fallback;
}

void AssetsScreen::toast(const QString &message, bool err)
{
    if (m_router)
        m_router->toast(message, err);
}

void AssetsScreen::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void AssetsScreen::setWorking(bool on)
{
    if (m_working == on)
        return;
    m_working = on;
    Q_EMIT workingChanged();
}

void AssetsScreen::setOpening(const QString &text)
{
    if (m_opening == text)
        return;
    m_opening = text;
    Q_EMIT openingChanged();
}

void AssetsScreen::setSheet(SheetState sheet)
{
    m_sheet = std::move(sheet);
    Q_EMIT fileSheetChanged();
}

void AssetsScreen::finish(const QString &action, bool ok)
{
    Q_EMIT actionFinished(action, ok);
}

void AssetsScreen::failed(const QString &action, const std::exception &e)
{
    setWorking(false);
    toast(errorText(e), true);
    finish(action, false);
}

void AssetsScreen::ask(QString title, QString text, QString yes, bool danger, std::function<void()> onYes)
{
    m_question = AssetsQuestion{true, std::move(title), std::move(text), std::move(yes), danger};
    m_onYes = std::move(onYes);
    Q_EMIT questionChanged();
}

void AssetsScreen::answer(bool yes)
{
    if (!m_question.asked)
        return;
    std::function<void()> onYes = std::move(m_onYes);
    m_onYes = nullptr;
    m_question = {};
    Q_EMIT questionChanged();
    if (yes && onYes)
        onYes();
}

void AssetsScreen::readDrafts()
{
    const DraftStore::Read read = DraftStore::all(*m_platform.preferences, m_beingId);
    m_drafts = read.drafts;
    if (read.unreadable && !m_draftsSetAsideTold) {
        m_draftsSetAsideTold = true;
        toast(QStringLiteral("The drafts stored for this being could not be read. They are kept aside unchanged; "
                             "new drafts start a fresh list."),
              true);
    }
}

// ---- loading ----

void AssetsScreen::reload()
{
    _load();
}

void AssetsScreen::back()
{
    if (m_router)
        m_router->close(this);
}

QCoro::Task<> AssetsScreen::_load()
{
    QPointer self = this;
    const int generation = ++m_loadGeneration;
    setLoading(true);
    const OrvaneNode node = m_node;
    const QString id = m_beingId;
    try {
        auto reading = node.beingInfo(id);
        const BeingInfo info = co_await reading;
        if (!self || generation != m_loadGeneration)
            co_return;
        QList<Proposal> proposals;
        if (m_owner) {
            try {
                auto listing = node.prList(id);
                proposals = co_await listing;
            } catch (...) {
                proposals.clear(); // the list failing alone is not worth a word
            }
            if (!self || generation != m_loadGeneration)
                co_return;
        }
        readDrafts();
        m_files = info.files;
        m_resources = info.resources;
        m_pending = proposals;
        m_error.clear();
        Q_EMIT contentChanged();
        m_loading = false;
        Q_EMIT loadingChanged();
    } catch (const std::exception &e) {
        if (!self || generation != m_loadGeneration)
            co_return;
        m_error = errorText(e);
        m_loading = false;
        Q_EMIT loadingChanged();
    }
    Q_EMIT loadFinished();
}

// ---- opening files ----

void AssetsScreen::openFile(const QString &path)
{
    _openFile(path);
}

QCoro::Task<> AssetsScreen::_openFile(QString path)
{
    QPointer self = this;
    qint64 size = 0;
    bool image = false;
    for (const FileEntry &file : m_files)
        if (file.path == path) {
            size = file.bytes;
            image = file.image;
        }
    const QString kind = kindOf(path, image);
    const qint64 cap = capFor(kind);
    if (size > cap) {
        toast(QStringLiteral("%1 is too large to open here (%2; up to %3 for this kind of file).")
                  .arg(path, sizeText(size), sizeText(cap)),
              true);
        finish(QStringLiteral("open"), false);
        co_return;
    }
    const int generation = ++m_openGeneration;
    setOpening(QStringLiteral("Opening %1 (%2)…").arg(path, sizeText(size)));
    const OrvaneNode node = m_node;
    const QString id = m_beingId;
    try {
        auto reading = node.fileRead(id, path);
        const FileContent answer = co_await reading;
        if (!self)
            co_return;
        if (generation != m_openGeneration) {
            finish(QStringLiteral("open"), false);
            co_return;
        }
        const QString enc = answer.encoding;
        const QString content = answer.content;

        const bool media = isMediaPath(path);
        if (enc == QLatin1String("b64") && (image || media)) {
            auto future = QtConcurrent::run([content, image] { return decodeBase64(content, image); });
            const DecodedFile decoded = co_await future;
            if (!self)
                co_return;
            setOpening({});
            if (generation != m_openGeneration) {
                finish(QStringLiteral("open"), false);
                co_return;
            }
            if (!decoded.ok) {
                toast(decoded.problem, true);
                finish(QStringLiteral("open"), false);
                co_return;
            }
            if (image) {
                if (m_picture.open)
                    ImageViewProvider::releaseLocal(m_picture.source);
                m_picture = PictureView{true, path, ImageViewProvider::publishLocal(decoded.bytes)};
                Q_EMIT pictureChanged();
            } else {
                showMedia(path, decoded.bytes);
            }
            finish(QStringLiteral("open"), true);
            co_return;
        }

        setOpening({});
        SheetState sheet;
        sheet.open = true;
        sheet.path = path;
        sheet.enc = enc;
        if (enc == QLatin1String("b64")) {
            sheet.content = QStringLiteral("(binary file — %1)").arg(path);
        } else if (enc == QLatin1String("utf8")) {
            sheet.content = content;
            sheet.editable = m_owner;
        } else {
            // Written in a form this app does not know: shown, never saved
            // back, since a save would store it as plain text.
            sheet.content = content;
            sheet.note = QStringLiteral("Stored as “%1”, which can’t be edited here.").arg(enc);
        }
        setSheet(std::move(sheet));
        finish(QStringLiteral("open"), true);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        if (generation == m_openGeneration)
            setOpening({});
        toast(errorText(e), true);
        finish(QStringLiteral("open"), false);
    }
}

void AssetsScreen::closeFileSheet()
{
    ++m_openGeneration;
    setOpening({});
    setSheet({});
}

void AssetsScreen::closePicture()
{
    if (!m_picture.open)
        return;
    ImageViewProvider::releaseLocal(m_picture.source);
    m_picture = {};
    Q_EMIT pictureChanged();
}

void AssetsScreen::showMedia(const QString &path, QByteArray bytes)
{
    closeMedia();
    m_media = new MediaSheet(m_platform, path, std::move(bytes), this);
    Q_EMIT mediaChanged();
}

void AssetsScreen::closeMedia()
{
    if (!m_media)
        return;
    MediaSheet *sheet = m_media;
    m_media.clear();
    Q_EMIT mediaChanged();
    sheet->close();
    sheet->deleteLater();
}

void AssetsScreen::copyContent()
{
    if (!m_sheet.open)
        return;
    if (m_platform.clipboard)
        m_platform.clipboard->setText(m_sheet.content);
    toast(QStringLiteral("Copied to clipboard"));
}

void AssetsScreen::shareContent()
{
    if (!m_sheet.open)
        return;
    _share(m_sheet.content, m_sheet.path.section(QLatin1Char('/'), -1));
}

QCoro::Task<> AssetsScreen::_share(QString text, QString subject)
{
    QPointer self = this;
    bool copied = false;
    try {
        if (!m_platform.shareSheet)
            throw StateError(QStringLiteral("no share sheet"));
        auto sharing = m_platform.shareSheet->shareText(text, subject);
        copied = co_await sharing == ShareSheet::Outcome::CopiedToClipboard;
    } catch (...) {
        if (m_platform.clipboard)
            m_platform.clipboard->setText(text);
        copied = true;
    }
    if (self && copied)
        toast(QStringLiteral("No share target — copied to clipboard instead"));
}

// ---- changing files ----

QCoro::Task<> AssetsScreen::runChange(QString action, ChangeStep step, std::function<void()> onDone)
{
    QPointer self = this;
    setWorking(true);
    try {
        // The step gets the node and the being by value: it may still be
        // running when the screen has gone.
        auto running = step(m_node, m_beingId);
        const QString done = co_await running;
        if (!self)
            co_return;
        setWorking(false);
        if (onDone)
            onDone();
        toast(done);
        finish(action, true);
        reload();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failed(action, e);
    }
}

void AssetsScreen::saveFile(const QString &text)
{
    if (!m_owner || !m_sheet.open || !m_sheet.editable || m_working || text == m_sheet.content)
        return;
    _saveFile(m_sheet.path, text, m_sheet.content, false);
}

QCoro::Task<> AssetsScreen::_saveFile(QString path, QString text, QString opened, bool confirmed)
{
    QPointer self = this;
    if (!confirmed) {
        // Someone (the being, a merged proposal, another device) may have
        // written the file since it was opened.
        setWorking(true);
        bool unchanged = false;
        try {
            auto rereading = m_node.fileRead(m_beingId, path);
            const FileContent now = co_await rereading;
            if (!self)
                co_return;
            unchanged = now.isText() && now.content == opened;
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            failed(QStringLiteral("save"), e);
            co_return;
        }
        setWorking(false);
        if (!unchanged) {
            ask(QStringLiteral("%1 changed meanwhile").arg(path),
                QStringLiteral("The node’s copy of this file changed since you opened it. Saving replaces "
                               "that version with yours."),
                QStringLiteral("Overwrite"), true, [this, path, text, opened] { _saveFile(path, text, opened, true); });
            finish(QStringLiteral("save"), false);
            co_return;
        }
    }
    auto saving = runChange(
        QStringLiteral("save"),
        [path, text](OrvaneNode node, QString id) -> QCoro::Task<QString> {
            auto writing = node.fileWrite(id, path, text);
            const qint64 version = co_await writing;
            co_return QStringLiteral("Saved %1 · v#%2").arg(path).arg(version);
        },
        [this, path] {
            if (m_sheet.open && m_sheet.path == path)
                closeFileSheet();
        });
    co_await saving;
}

void AssetsScreen::deleteFile(const QString &path)
{
    if (!m_owner || m_working)
        return;
    ask(QStringLiteral("Delete file?"), path, QStringLiteral("Delete"), true, [this, path] {
        if (m_sheet.open && m_sheet.path == path)
            closeFileSheet();
        _deleteFile(path);
    });
}

QCoro::Task<> AssetsScreen::_deleteFile(QString path)
{
    return runChange(QStringLiteral("delete"), [path](OrvaneNode node, QString id) -> QCoro::Task<QString> {
        auto deleting = node.fileDelete(id, path);
        co_await deleting;
        co_return QStringLiteral("Deleted ") + path;
    });
}

QString AssetsScreen::createFile(const QString &rawPath, const QString &contents)
{
    if (!m_owner)
        return QStringLiteral("Only the owner can add files.");
    const QString path = rawPath.trimmed();
    if (path.isEmpty())
        return {};
    if (const QString problem = pathProblem(path); !problem.isEmpty())
        return problem;
    if (hasFile(path))
        ask(QStringLiteral("Replace %1?").arg(path),
            QStringLiteral("The being already has a file at this path. Creating it again replaces its contents."),
            QStringLiteral("Replace"), true, [this, path, contents] { _createFile(path, contents); });
    else
        _createFile(path, contents);
    return {};
}

QCoro::Task<> AssetsScreen::_createFile(QString path, QString contents)
{
    return runChange(QStringLiteral("create"), [path, contents](OrvaneNode node, QString id) -> QCoro::Task<QString> {
        auto writing = node.fileWrite(id, path, contents);
        const qint64 version = co_await writing;
        co_return QStringLiteral("Created %1 · v#%2").arg(path).arg(version);
    });
}

// ---- resources ----

QString AssetsScreen::addResource(const QString &rawTitle, const QString &rawText, const QString &rawUrl)
{
    if (!m_owner)
        return QStringLiteral("Only the owner can add resources.");
    const QString title = rawTitle.trimmed();
    const QString text = rawText.trimmed();
    const QString url = rawUrl.trimmed();
    if (url.isEmpty() && text.isEmpty())
        return {};
    if (!url.isEmpty())
        if (const QString problem = urlProblem(url); !problem.isEmpty())
            return problem;
    _addResource(title, text, url);
    return {};
}

QCoro::Task<> AssetsScreen::_addResource(QString title, QString text, QString url)
{
    QPointer self = this;
    setWorking(true);
    const OrvaneNode node = m_node;
    const QString id = m_beingId;
    bool added = false;
    try {
        if (!url.isEmpty()) {
            toast(QStringLiteral("Fetching the page…"));
            auto fetching = node.resourceFromUrl(id, url, title);
            const FetchedResource kept = co_await fetching;
            if (!self)
                co_return;
            toast(QStringLiteral("Kept “%1” (%2 chars) · v#%3").arg(kept.title, kept.bytes, kept.version));
        } else {
            auto adding = node.addResource(id, title, text);
            co_await adding;
            if (!self)
                co_return;
            added = true;
            auto saving = node.save(id, QStringLiteral("added resource"));
            const qint64 version = co_await saving;
            if (!self)
                co_return;
            toast(QStringLiteral("Saved as version #%1").arg(version));
        }
        setWorking(false);
        finish(QStringLiteral("resource"), true);
        reload();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        setWorking(false);
        if (added) {
            // The resource is on the node; only the version that records it is missing.
            toast(QStringLiteral("The resource was added, but saving it as a new version failed: ") + errorText(e),
                  true);
            reload();
        } else {
            toast(errorText(e), true);
        }
        finish(QStringLiteral("resource"), false);
    }
}

// ---- proposals ----

void AssetsScreen::approve(const QString &proposalId)
{
    if (!m_owner || m_working)
        return;
    _approve(proposalId);
}

QCoro::Task<> AssetsScreen::_approve(QString id)
{
    QPointer self = this;
    setWorking(true);
    try {
        auto merging = m_node.prMerge(m_beingId, id);
        const MergeOutcome outcome = co_await merging;
        if (!self)
            co_return;
        setWorking(false);
        if (outcome.merged()) {
            toast(QStringLiteral("Approved — merged as v%1").arg(*outcome.version));
            finish(QStringLiteral("approve"), true);
            reload();
            co_return;
        }
        const QStringList &conflicts = outcome.conflicts;
        toast(conflicts.isEmpty() ? QStringLiteral("Could not merge")
                                  : QStringLiteral("Conflict on: ") + conflicts.join(QStringLiteral(", ")),
              true);
        finish(QStringLiteral("approve"), false);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failed(QStringLiteral("approve"), e);
    }
}

void AssetsScreen::reject(const QString &proposalId)
{
    if (!m_owner || m_working)
        return;
    ask(QStringLiteral("Reject this change?"),
        QStringLiteral("Discards the proposal from %1. Nothing is applied.")
            .arg(authorOf(proposalId, QStringLiteral("a peer"))),
        QStringLiteral("Reject"), true, [this, proposalId] { _reject(proposalId); });
}

QCoro::Task<> AssetsScreen::_reject(QString proposalId)
{
    return runChange(QStringLiteral("reject"), [proposalId](OrvaneNode node, QString id) -> QCoro::Task<QString> {
        auto rejecting = node.prReject(id, proposalId);
        co_await rejecting;
        co_return QStringLiteral("Rejected");
    });
}

// ---- the avatar ----

void AssetsScreen::setAvatarFromFile(const QUrl &file)
{
    if (!m_owner || m_working)
        return;
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty())
        return;
    _setAvatar(path);
}

QCoro::Task<> AssetsScreen::_setAvatar(QString file)
{
    QPointer self = this;
    setWorking(true);
    auto future = QtConcurrent::run([file] { return PreparedAvatar::fromFile(file); });
    const PreparedAvatar prepared = co_await future;
    if (!self)
        co_return;
    if (!prepared.error.isEmpty()) {
        setWorking(false);
        toast(prepared.error, true);
        finish(QStringLiteral("avatar"), false);
        co_return;
    }
    try {
        toast(QStringLiteral("Uploading image…"));
        auto uploading = m_node.setAvatar(m_beingId, QString::fromLatin1(prepared.jpeg.toBase64()));
        co_await uploading;
        if (!self)
            co_return;
        setWorking(false);
        ++m_avatarVersion;
        toast(QStringLiteral("Image changed"));
        finish(QStringLiteral("avatar"), true);
        reload();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failed(QStringLiteral("avatar"), e);
    }
}

// ---- drafts ----

QString AssetsScreen::saveDraft(const QString &rawName, const QString &content)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        return {};
    if (const QString problem = pathProblem(name, QStringLiteral("name")); !problem.isEmpty())
        return problem;
    const auto store = [this, name, content] {
        if (DraftStore::put(*m_platform.preferences, m_beingId, name, content))
            toast(QStringLiteral("The drafts stored for this being could not be read; they were kept aside "
                                 "before this draft was saved."),
                  true);
        toast(QStringLiteral("Draft saved — device only"));
        reload();
    };
    // Read fresh: the list on screen may be older than the store.
    if (DraftStore::contains(DraftStore::all(*m_platform.preferences, m_beingId).drafts, name))
        ask(QStringLiteral("Replace draft %1?").arg(name),
            QStringLiteral("A draft of this name exists only on this device. Saving replaces its text for good."),
            QStringLiteral("Replace"), true, store);
    else
        store();
    return {};
}

void AssetsScreen::promoteDraft(const QString &name)
{
    if (!m_owner || m_working)
        return;
    if (const QString problem = pathProblem(name); !problem.isEmpty()) {
        toast(QStringLiteral("This draft’s name cannot be a file path: ") + problem, true);
        return;
    }
    if (hasFile(name))
        ask(QStringLiteral("Replace %1?").arg(name),
            QStringLiteral("The being already has a file at this path. Promoting the draft replaces its contents."),
            QStringLiteral("Replace"), true, [this, name] { _promoteDraft(name); });
    else
        _promoteDraft(name);
}

QCoro::Task<> AssetsScreen::_promoteDraft(QString name)
{
    const QString text = DraftStore::textOf(DraftStore::all(*m_platform.preferences, m_beingId).drafts, name);
    return runChange(
        QStringLiteral("promote"),
        [name, text](OrvaneNode node, QString id) -> QCoro::Task<QString> {
            auto writing = node.fileWrite(id, name, text);
            co_await writing;
            co_return QStringLiteral("Promoted — \"%1\" is live on the being now").arg(name);
        },
        [this, name, text] {
            // Only a draft that is still the text just written goes: one
            // edited meanwhile stays.
            if (DraftStore::textOf(DraftStore::all(*m_platform.preferences, m_beingId).drafts, name) == text)
                DraftStore::remove(*m_platform.preferences, m_beingId, name);
        });
}

void AssetsScreen::deleteDraft(const QString &name)
{
    ask(QStringLiteral("Delete draft?"),
        QStringLiteral("“%1” exists only on this device. Deleting it cannot be undone.").arg(name),
        QStringLiteral("Delete"), true, [this, name] {
            if (DraftStore::remove(*m_platform.preferences, m_beingId, name))
                toast(QStringLiteral("The drafts stored for this being could not be read; they were kept aside."),
                      true);
            toast(QStringLiteral("Draft deleted"));
            reload();
        });
}

// ---- samples ----

void AssetsScreen::_loadSample(const BeingInfo &info, const QList<Proposal> &proposals)
{
    ++m_loadGeneration;
    readDrafts();
    m_files = info.files;
    m_resources = info.resources;
    m_pending = m_owner ? proposals : QList<Proposal>();
    m_error.clear();
    m_loading = false;
    Q_EMIT contentChanged();
    Q_EMIT loadingChanged();
}

void AssetsScreen::_showSampleFile(const QString &path, const QString &content, bool editable)
{
    SheetState sheet;
    sheet.open = true;
    sheet.path = path;
    sheet.content = content;
    sheet.enc = QStringLiteral("utf8");
    sheet.editable = editable && m_owner;
    setSheet(std::move(sheet));
}

void AssetsScreen::_showSampleMedia(MediaSheet *sheet)
{
    closeMedia();
    sheet->setParent(this);
    m_media = sheet;
    Q_EMIT mediaChanged();
}

} // namespace orvane
