#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Stand-in until the media player lands.
class MediaSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the assets screen")
public:
    MediaSheet(Platform platform, QString path, QByteArray bytes, QObject *parent = nullptr)
        : QObject(parent), m_path(std::move(path))
    {
        Q_UNUSED(platform);
        Q_UNUSED(bytes);
    }
    Q_INVOKABLE void close() {}

private:
    QString m_path;
};

} // namespace orvane
