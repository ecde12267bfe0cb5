/*
 * Shows and replaces a being's avatar for the files page. Whether a picture exists is read from
 * the screen's file list, so each list change re-emits changed and the bound sources are read
 * again. The address carries a version number that goes up after each upload, so the picture
 * loader asks for a new address instead of reusing what it has. Replacing prepares the picture on
 * a worker, uploads the JPEG as Base64 text through the node, then reloads the screen.
 */
#include "avatar_controller.h"

#include "assets_screen.h"
#include "avatar_image.h"
#include "screens/attempt.h"
#include "ui/image_view_provider.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane {

// The version starts at the current time in milliseconds, so a new controller starts from a number
// an earlier one is unlikely to have used.
AvatarController::AvatarController(AssetsScreen &screen)
    : QObject(&screen), m_screen(screen), m_version(QDateTime::currentMSecsSinceEpoch())
{
    // Whether there is a picture follows the file list.
    connect(screen.files(), &FilesController::entriesChanged, this, &AvatarController::changed);
}

bool AvatarController::hasAvatar() const
{
    // Any entry whose path starts with "avatar." counts, whatever follows, e.g. "avatar.jpg" or
    // "avatar.png".
    for (const FileEntry &file : m_screen.files()->entries())
        if (file.path.startsWith(QLatin1String("avatar.")))
            return true;
    return false;
}

QString AvatarController::url() const
{
    // The being id is percent-encoded so characters such as '/' or '?' in it cannot split the path
    // or start the query.
    return m_screen.m_node.base() + QStringLiteral("/public/") +
           QString::fromLatin1(QUrl::toPercentEncoding(m_screen.m_beingId)) + QStringLiteral("/avatar?v=") +
           QString::number(m_version);
}

QString AvatarController::source() const
{
    return hasAvatar() ? ImageViewProvider::roundSourceFor(url()) : QString();
}

QString AvatarController::fullSource() const
{
    return hasAvatar() ? ImageViewProvider::sourceFor(url()) : QString();
}

QUrl AvatarController::pictureFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Home is the fallback when the platform gives no pictures location or that folder does not
    // exist on disk.
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return QUrl::fromLocalFile(pictures);
    return QUrl::fromLocalFile(QDir::homePath());
}

void AvatarController::setFromFile(const QUrl &file)
{
    // Only the owner may replace the picture, and not while another change is running.
    if (!m_screen.m_owner || m_screen.m_working)
        return;
    // A URL that is not a local file is passed on as its full text; fromFile then refuses it
    // unless it names an existing file.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty())
        return;
    _setAvatar(path);
}

QCoro::Task<> AvatarController::_setAvatar(QString file)
{
    // Each await may outlive the controller; self turns null then, and every resume checks it
    // before touching members.
    QPointer self = this;
    const QString action = QStringLiteral("avatar");
    m_screen.setWorking(true);
    auto future = QtConcurrent::run([file] { return PreparedAvatar::fromFile(file); });
    const PreparedAvatar prepared = co_await future;
    if (!self)
        co_return;
    if (!prepared.error.isEmpty()) {
        m_screen.failed(action, prepared.error);
        co_return;
    }
    m_screen.toast(tr("Uploading image…"));
    // The node is taken by value so the upload keeps its own copy across the await.
    const OrvaneNode node = m_screen.m_node;
    auto uploading = attempt(node.setAvatar(m_screen.m_beingId, QString::fromLatin1(prepared.jpeg.toBase64())));
    const Outcome<qint64> uploaded = co_await uploading;
    if (!self)
        co_return;
    if (!uploaded) {
        m_screen.failed(action, uploaded.error());
        co_return;
    }
    m_screen.setWorking(false);
    // A new address for the new picture; the reload below shows it.
    ++m_version;
    m_screen.toast(tr("Image changed"));
    m_screen.finish(action, true);
    m_screen.reload();
}

} // namespace orvane
