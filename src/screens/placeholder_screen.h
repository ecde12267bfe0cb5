#pragma once

#include "router.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// A page for a screen that this build does not have yet: it says so plainly
// and offers the way back. Never shows made-up content.
class PlaceholderScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that opens it")
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    PlaceholderScreen(QString title, Router *router, QObject *parent = nullptr)
        : QObject(parent), m_title(std::move(title)), m_router(router)
    {
    }
    QString title() const { return m_title; }
    Q_INVOKABLE void back() { m_router->close(this); }

private:
    QString m_title;
    Router *m_router;
};

} // namespace orvane
