/*
 * Lists a being's files and opens, edits, proposes, creates and deletes them through the node.
 * setEntries turns each entry into a row with a kind icon and a provenance mark, and signals
 * entriesChanged. Opening reads the file with an answer cap for its kind, decodes Base64 pictures
 * and media on a worker, and hands the result to a picture view, a media sheet or a text sheet; a
 * generation counter, raised by each open and each close, drops answers that come after the user
 * moved on. Owners change files directly and proposers send proposals, both through the screen's
 * runChange; a save first reads the file again to catch writes made since it was opened.
 */
#include "files_controller.h"

#include "assets_screen.h"
#include "screens/attempt.h"
#include "services/files/media_paths.h"
#include "services/files/raster_image.h"
#include "services/node/http_client.h"
#include "ui/image_view_provider.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane {

namespace {

// The worker's half of opening a picture or media file: the Base64 text
// decoded within the kind's cap and, for a picture, its header read as the
// one raster format its bytes and its name agree on.
struct DecodedFile {
    QByteArray bytes;
    // True only when bytes holds a file that may be shown.
    bool ok = false;
    // Over the cap: the bytes the text carried (the four-for-three reckoning).
    bool tooLarge = false;
    // The size reported in the refusal when tooLarge is set: first the estimate, then the decoded
    // size.
    qint64 arrived = 0;
    // Set when the text or the picture header cannot be decoded.
    QString problem;
};

// Runs on a worker thread, so it touches no controller state and gets everything by value.
DecodedFile decodeBase64(const QString &path, const QString &content, bool picture, qint64 cap)
{
    DecodedFile out;
    // Four characters carry three bytes: known too large before decoding.
    out.arrived = qint64(content.size()) / 4 * 3;
    // With a cap of 749,999 the estimate above gives 749,998, not over the cap, so decoding goes
    // ahead and the exact check decides.
    if (out.arrived - 2 > cap) {
        out.tooLarge = true;
        return out;
    }
    // Any character outside Base64 fails the whole decode instead of being skipped.
    const auto result = QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        out.problem = FilesController::tr("The node sent this file in a form that cannot be decoded.");
        return out;
    }
    // The exact check after decoding; arrived becomes the true size for the message.
    if (result.decoded.size() > cap) {
        out.tooLarge = true;
        out.arrived = result.decoded.size();
        return out;
    }
    out.bytes = *result;
    if (picture) {
        const RasterFormat format = agreedRasterFormat(out.bytes, rasterFormatOfName(path));
        QByteArray data = out.bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        // Only the agreed format's reader, never one found by guessing.
        QImageReader reader(&buffer, rasterReaderFormat(format));
        reader.setAutoDetectImageFormat(false);
        // An Unknown format gets an invalid size and is refused without reading; otherwise only
        // the header is read here.
        const QSize size = format == RasterFormat::Unknown ? QSize() : reader.size();
        // A zero-sized header, one that cannot be read, or a reader that cannot go on all count as
        // undecodable.
        if (!size.isValid() || size.isEmpty() || !reader.canRead()) {
            out.problem = FilesController::tr("This picture could not be decoded.");
            return out;
        }
    }
    out.ok = true;
    return out;
}

// A read that stops once more than the answer cap has arrived, told apart
// from the other ways a read fails.
struct BoundedRead {
    std::optional<FileContent> file;
    bool tooLarge = false;
    QString error;
};

// Turns the read's exceptions into fields so the caller has one path for success, an over-cap
// answer and any other failure. The arguments are taken by value so they live through the await.
QCoro::Task<BoundedRead> readBounded(OrvaneNode node, QString beingId, QString path, qint64 answerCap)
{
    BoundedRead out;
    try {
        auto reading = node.fileRead(std::move(beingId), std::move(path), answerCap);
        out.file = co_await reading;
    } catch (const NetworkError &e) {
        // Only a network error that reports tooLarge counts as over the cap; every other failure
        // becomes text.
        if (e.tooLarge())
            out.tooLarge = true;
        else
            out.error = errorText(e);
    } catch (const std::exception &e) {
        out.error = errorText(e);
    }
    co_return out;
}

// The icon is chosen in order: the image flag first, then an audio path, then a video path, else a
// document.
FileRow rowOf(const FileEntry &file)
{
    const ProvenanceMark mark = AssetsRules::provenanceOf(file.by);
    QString icon = QStringLiteral("description");
    if (file.image)
        icon = QStringLiteral("image");
    else if (isAudioPath(file.path))
        icon = QStringLiteral("music_note");
    else if (isVideoPath(file.path))
        icon = QStringLiteral("movie");
    // The size goes into the row twice, as a number and as "%1 bytes" text.
    return FileRow{file.path,  file.bytes, FilesController::tr("%1 bytes").arg(file.bytes), icon, mark.icon,
                   mark.label, mark.color};
}

} // namespace

FilesController::FilesController(AssetsScreen &screen)
    : QObject(&screen), m_screen(screen), m_list(new GadgetList<FileRow>(this))
{
}

// Releases the published picture and closes the media sheet so neither outlives the controller.
FilesController::~FilesController()
{
    if (m_picture.open)
        ImageViewProvider::releaseLocal(m_picture.source);
    if (m_media)
        m_media->close();
}

// The entries are kept for hasFile and for the size and image flag _openFile looks up.
void FilesController::setEntries(QList<FileEntry> entries)
{
    m_entries = std::move(entries);
    QList<FileRow> rows;
    for (const FileEntry &file : m_entries)
        rows.append(rowOf(file));
    m_list->reset(std::move(rows));
    Q_EMIT entriesChanged();
}

// An exact, case-sensitive match on the whole path.
bool FilesController::hasFile(const QString &path) const
{
    for (const FileEntry &file : m_entries)
        if (file.path == path)
            return true;
    return false;
}

void FilesController::setOpening(const QString &text)
{
    // No signal when the text is the same.
    if (m_opening == text)
        return;
    m_opening = text;
    Q_EMIT openingChanged();
}

void FilesController::setSheet(SheetState sheet)
{
    // Always signals, even when the state is unchanged.
    m_sheet = std::move(sheet);
    Q_EMIT fileSheetChanged();
}

// ---- opening files ----

void FilesController::openFile(const QString &path)
{
    // The returned task is not kept; the coroutine runs on by itself.
    _openFile(path);
}

QCoro::Task<> FilesController::_openFile(QString path)
{
    QPointer self = this;
    const QString open = QStringLiteral("open");
    qint64 size = 0;
    bool image = false;
    // Without a break the last entry with this path wins; a path not in the list keeps size 0 and
    // no image flag, so it is judged by its name.
    for (const FileEntry &file : m_entries)
        if (file.path == path) {
            size = file.bytes;
            image = file.image;
        }
    const QString kind = AssetsRules::kindOf(path, image);
    const qint64 cap = AssetsRules::capFor(kind);
    // A size listed over the cap is refused before anything is read; one
    // listed under it is only a claim, and the bytes that come decide.
    const auto refuse = [this, path, cap, open](const QString &arrived) {
        m_screen.toast(tr("%1 is too large to open here (%2; up to %3 for this kind of file).")
                           .arg(path, arrived, AssetsRules::sizeText(cap)),
                       true);
        m_screen.finish(open, false);
    };
    // A size listed over the cap, e.g. 50 MB against a smaller cap, is refused without any read.
    if (size > cap) {
        refuse(AssetsRules::sizeText(size));
        co_return;
    }
    // Under 1024 the exact count is shown, e.g. "listed as 900 bytes".
    const QString listed =
        size < 1024 ? tr("listed as %1 bytes").arg(size) : tr("listed as %1").arg(AssetsRules::sizeText(size));
    // This open's number; a later open or a close raises m_openGeneration, and an answer with an
    // older number is not shown.
    const int generation = ++m_openGeneration;
    setOpening(tr("Opening %1 (%2)…").arg(path, AssetsRules::sizeText(size)));
    // The node by value: the read may end after the screen has gone.
    const qint64 answerCap = AssetsRules::answerCapFor(kind);
    auto reading = readBounded(m_screen.m_node, m_screen.m_beingId, path, answerCap);
    const BoundedRead answer = co_await reading;
    if (!self)
        co_return;
    if (!answer.file) {
        // Only the current open clears the line, so a newer open keeps its own text.
        if (generation == m_openGeneration)
            setOpening({});
        if (answer.tooLarge)
            refuse(tr("more than %1 arrived, %2").arg(AssetsRules::sizeText(answerCap), listed));
        else {
            m_screen.toast(answer.error, true);
            m_screen.finish(open, false);
        }
        co_return;
    }
    // A stale answer is reported as not finished and shows nothing.
    if (generation != m_openGeneration) {
        m_screen.finish(open, false);
        co_return;
    }
    const QString enc = answer.file->encoding;
    const QString content = answer.file->content;

    // Only pictures and media paths are decoded; any other Base64 file is shown as a binary
    // placeholder below.
    if (enc == QLatin1String("b64") && (image || isMediaPath(path))) {
        // Everything is captured by value because the worker runs while this coroutine is
        // suspended.
        auto future =
            QtConcurrent::run([path, content, image, cap] { return decodeBase64(path, content, image, cap); });
        const DecodedFile decoded = co_await future;
        if (!self)
            co_return;
        setOpening({});
        // The generation is checked again because the user may have opened or closed something
        // while the worker ran.
        if (generation != m_openGeneration) {
            m_screen.finish(open, false);
            co_return;
        }
        if (decoded.tooLarge) {
            refuse(tr("%1 arrived, %2").arg(AssetsRules::sizeText(decoded.arrived), listed));
            co_return;
        }
        if (!decoded.ok) {
            m_screen.toast(decoded.problem, true);
            m_screen.finish(open, false);
            co_return;
        }
        if (image)
            showPicture(path, decoded.bytes);
        else
            showMedia(path, decoded.bytes);
        m_screen.finish(open, true);
        co_return;
    }

    setOpening({});
    // What the sheet would show is text, whatever the file's name suggested:
    // the text cap applies to what arrived.
    if (enc != QLatin1String("b64")) {
        // Measured in UTF-8 bytes, as a size on disk would be, not in characters.
        const qint64 arrived = content.toUtf8().size();
        if (arrived > AssetsRules::kTextCap) {
            m_screen.toast(
                tr("%1 is too large to open here (%2 arrived, %3; up to %4 for text).")
                    .arg(path, AssetsRules::sizeText(arrived), listed, AssetsRules::sizeText(AssetsRules::kTextCap)),
                true);
            m_screen.finish(open, false);
            co_return;
        }
    }
    SheetState sheet;
    sheet.open = true;
    sheet.path = path;
    sheet.enc = enc;
    if (enc == QLatin1String("b64")) {
        sheet.content = tr("(binary file — %1)").arg(path);
    } else if (enc == QLatin1String("utf8")) {
        sheet.content = content;
        // Text is editable for the owner or a proposer; saveFile and proposeEdit each check their
        // own role again.
        sheet.editable = m_screen.m_owner || m_screen.isProposer();
    } else {
        // Written in a form this app does not know: shown, never saved
        // back, since a save would store it as plain text.
        sheet.content = content;
        sheet.note = tr("Stored as “%1”, which can’t be edited here.").arg(enc);
    }
    setSheet(std::move(sheet));
    m_screen.finish(open, true);
}

void FilesController::closeFileSheet()
{
    // Raising the generation makes any open still on its way drop its answer.
    ++m_openGeneration;
    setOpening({});
    setSheet({});
}

void FilesController::showPicture(const QString &path, const QByteArray &bytes)
{
    // The previous picture is released before the next is published, so at most one local source
    // is held.
    if (m_picture.open)
        ImageViewProvider::releaseLocal(m_picture.source);
    m_picture = PictureView{true, path, ImageViewProvider::publishLocal(bytes)};
    Q_EMIT pictureChanged();
}

void FilesController::closePicture()
{
    if (!m_picture.open)
        return;
    ImageViewProvider::releaseLocal(m_picture.source);
    m_picture = {};
    Q_EMIT pictureChanged();
}

void FilesController::showMedia(const QString &path, QByteArray bytes)
{
    closeMedia();
    // Parented to the controller so it is deleted with it if never closed.
    m_media = new MediaSheet(m_screen.m_platform, path, std::move(bytes), this);
    Q_EMIT mediaChanged();
}

void FilesController::closeMedia()
{
    if (!m_media)
        return;
    MediaSheet *sheet = m_media;
    // The pointer is cleared and the view told before the sheet is closed, so the view stops using
    // it first; deleteLater defers the deletion.
    m_media.clear();
    Q_EMIT mediaChanged();
    sheet->close();
    sheet->deleteLater();
}

void FilesController::copyContent()
{
    if (!m_sheet.open)
        return;
    // Without a clipboard the text is not copied, but the toast still appears.
    if (m_screen.m_platform.clipboard)
        m_screen.m_platform.clipboard->setText(m_sheet.content);
    m_screen.toast(tr("Copied to clipboard"));
}

void FilesController::shareContent()
{
    if (!m_sheet.open)
        return;
    const Platform &platform = m_screen.m_platform;
    // Where nothing takes the text, it goes to the clipboard, and the user
    // is told; a share sheet may have copied it itself.
    const auto copied = [this, text = m_sheet.content](bool copyHere) {
        if (copyHere && m_screen.m_platform.clipboard)
            m_screen.m_platform.clipboard->setText(text);
        m_screen.toast(tr("No share target — copied to clipboard instead"));
    };
    if (!platform.shareSheet) {
        copied(true);
        return;
    }
    // The title is the last path segment, e.g. "notes/today.md" gives "today.md".
    guarded(this, platform.shareSheet->shareText(m_sheet.content, m_sheet.path.section(QLatin1Char('/'), -1)),
            [copied](const Outcome<ShareSheet::Outcome> &shared) {
                // On failure the text is copied here; when the share sheet copied it itself, only
                // the toast is shown.
                if (!shared || *shared == ShareSheet::Outcome::CopiedToClipboard)
                    copied(!shared);
            });
}

// ---- changing files ----

void FilesController::saveFile(const QString &text)
{
    // Only the owner saves, with an editable sheet open, nothing else running and text that
    // differs from what was opened.
    if (!m_screen.m_owner || !m_sheet.open || !m_sheet.editable || m_screen.m_working || text == m_sheet.content)
        return;
    _saveFile(m_sheet.path, text, m_sheet.content, false);
}

QCoro::Task<> FilesController::_saveFile(QString path, QString text, QString opened, bool confirmed)
{
    QPointer self = this;
    if (!confirmed) {
        // Someone (the being, a merged proposal, another device) may have
        // written the file since it was opened.
        m_screen.setWorking(true);
        const OrvaneNode node = m_screen.m_node;
        // The reread asks for the whole file, with no answer cap.
        auto rereading = attempt(node.fileRead(m_screen.m_beingId, path));
        const Outcome<FileContent> now = co_await rereading;
        if (!self)
            co_return;
        if (!now) {
            m_screen.failed(QStringLiteral("save"), now.error());
            co_return;
        }
        m_screen.setWorking(false);
        // A file that is no longer text or differs from the opened text raises a question;
        // confirming runs this again with confirmed true, which skips the reread.
        if (!now->isText() || now->content != opened) {
            m_screen.ask(tr("%1 changed meanwhile").arg(path),
                         tr("The node’s copy of this file changed since you opened it. Saving replaces "
                            "that version with yours."),
                         tr("Overwrite"), true, [this, path, text, opened] { _saveFile(path, text, opened, true); });
            // This attempt ends as not finished; a confirmed run reports its own result.
            m_screen.finish(QStringLiteral("save"), false);
            co_return;
        }
    }
    auto saving = m_screen.runChange(
        QStringLiteral("save"),
        [path, text](OrvaneNode node, QString id) -> QCoro::Task<QString> {
            auto writing = node.fileWrite(id, path, text);
            const qint64 version = co_await writing;
            co_return tr("Saved %1 · v#%2").arg(path).arg(version);
        },
        [this, path] {
            // The sheet closes only if it still shows this path.
            if (m_sheet.open && m_sheet.path == path)
                closeFileSheet();
        });
    co_await saving;
}

void FilesController::proposeEdit(const QString &text, const QString &message)
{
    if (!m_screen.isProposer() || !m_sheet.open || !m_sheet.editable || m_screen.m_working || text == m_sheet.content)
        return;
    const QString path = m_sheet.path;
    // An empty message becomes e.g. "Edit notes.md".
    const QString said = message.trimmed().isEmpty() ? QStringLiteral("Edit %1").arg(path) : message.trimmed();
    _propose(QStringLiteral("save"), said, FileChange{path, text, false});
}

QCoro::Task<> FilesController::_propose(QString action, QString message, FileChange change)
{
    const QString path = change.path;
    return m_screen.runChange(
        action,
        [message, change](OrvaneNode node, QString id) -> QCoro::Task<QString> {
            auto sending = node.prCreate(id, message, {change});
            // The proposal carries this one change.
            const ProposalReceipt receipt = co_await sending;
            // A grant may let the node merge at once.
            if (receipt.mergedVersion)
                co_return tr("Merged · v#%1").arg(*receipt.mergedVersion);
            co_return tr("Proposed — the owner will review it");
        },
        [this, path] {
            if (m_sheet.open && m_sheet.path == path)
                closeFileSheet();
        });
}

void FilesController::deleteFile(const QString &path)
{
    // A proposer is asked to propose the deletion before the owner checks below are reached.
    if (m_screen.isProposer() && !m_screen.m_working) {
        m_screen.ask(
            tr("Propose deleting this file?"), tr("%1 goes only if the owner approves.").arg(path), tr("Propose"), true,
            [this, path] {
                if (m_sheet.open && m_sheet.path == path)
                    closeFileSheet();
                // A deletion is a change with empty contents and the flag set.
                _propose(QStringLiteral("delete"), QStringLiteral("Delete %1").arg(path), FileChange{path, {}, true});
            });
        return;
    }
    if (!m_screen.m_owner || m_screen.m_working)
        return;
    m_screen.ask(tr("Delete file?"), path, tr("Delete"), true, [this, path] {
        if (m_sheet.open && m_sheet.path == path)
            closeFileSheet();
        _deleteFile(path);
    });
}

QCoro::Task<> FilesController::_deleteFile(QString path)
{
    return m_screen.runChange(QStringLiteral("delete"), [path](OrvaneNode node, QString id) -> QCoro::Task<QString> {
        auto deleting = node.fileDelete(id, path);
        co_await deleting;
        co_return tr("Deleted %1").arg(path);
    });
}

QString FilesController::createFile(const QString &rawPath, const QString &contents, const QString &message)
{
    // Neither owner nor proposer gets the reason back as the dialog's line.
    if (!m_screen.m_owner && !m_screen.isProposer())
        return tr("Only the owner can add files.");
    const QString path = rawPath.trimmed();
    // A blank path returns empty with nothing done.
    if (path.isEmpty())
        return {};
    if (const QString problem = AssetsRules::pathProblem(path); !problem.isEmpty())
        return problem;
    if (m_screen.isProposer()) {
        if (m_screen.m_working)
            return tr("Wait for the change on its way to finish.");
        // An empty message becomes "Replace …" when the path is listed and "Add …" when not.
        const QString said = message.trimmed().isEmpty() ? (hasFile(path) ? tr("Replace %1") : tr("Add %1")).arg(path)
                                                         : message.trimmed();
        _propose(QStringLiteral("create"), said, FileChange{path, contents, false});
        return {};
    }
    // The owner is asked before an existing file is overwritten.
    if (hasFile(path))
        m_screen.ask(tr("Replace %1?").arg(path),
                     tr("The being already has a file at this path. Creating it again replaces its contents."),
                     tr("Replace"), true, [this, path, contents] { _createFile(path, contents); });
    else
        _createFile(path, contents);
    return {};
}

QCoro::Task<> FilesController::_createFile(QString path, QString contents)
{
    // A create is a plain write of the contents; the toast line carries the version the node
    // returns.
    return m_screen.runChange(QStringLiteral("create"),
                              [path, contents](OrvaneNode node, QString id) -> QCoro::Task<QString> {
                                  auto writing = node.fileWrite(id, path, contents);
                                  const qint64 version = co_await writing;
                                  co_return tr("Created %1 · v#%2").arg(path).arg(version);
                              });
}

} // namespace orvane
