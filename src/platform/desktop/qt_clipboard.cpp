#include "qt_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace orvane {

QString QtClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

void QtClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void QtClipboard::setSecretText(const QString &text, int clearAfterMs)
{
    auto *data = new QMimeData;
    data->setText(text);
    // Read by KDE's Klipper and other clipboard managers: keep out of history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    // Cleared only while it is still ours: whatever the user copied since stays.
    QTimer::singleShot(clearAfterMs, clipboard, [clipboard, text] {
        if (clipboard->text() == text)
            clipboard->clear();
    });
}

bool QtClipboard::setImage(const QByteArray &encoded)
{
    // Bytes from a node: the reader's allocation limit keeps a picture that
    // claims a huge size from taking the memory.
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

} // namespace orvane
