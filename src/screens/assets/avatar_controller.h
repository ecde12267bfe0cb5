#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AssetsScreen;

// The being's picture: shown round on the page and full size, and replaced
// by the owner from a picture file. Part of the files page (AssetsScreen).
class AvatarController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AvatarController)
    QML_UNCREATABLE("part of the files page")

    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY changed)
    // The avatar through the app's picture loader, with a cache breaker.
    Q_PROPERTY(QString source READ source NOTIFY changed)
    // The same picture uncut, for the full view.
    Q_PROPERTY(QString fullSource READ fullSource NOTIFY changed)
    // Where the picture chooser opens: the user's pictures, else home.
    Q_PROPERTY(QUrl pictureFolder READ pictureFolder CONSTANT)

public:
    explicit AvatarController(AssetsScreen &screen);

    bool hasAvatar() const;
    QString source() const;
    QString fullSource() const;
    // The node's address of the picture, with the cache breaker.
    QString url() const;
    qint64 version() const { return m_version; }
    static QUrl pictureFolder();

    // The picture the user chose (a file path or a file: URL).
    Q_INVOKABLE void setFromFile(const QUrl &file);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _setAvatar(QString file);

    AssetsScreen &m_screen;
    qint64 m_version;
};

} // namespace orvane
