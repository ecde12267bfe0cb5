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
    Q_PROPERTY(QString detail READ detail CONSTANT)
public:
    // `what` names the missing feature in the sentence under the title; the
    // title itself by default.
    PlaceholderScreen(QString title, Router *router, QObject *parent = nullptr, QString what = {})
        : QObject(parent), m_title(std::move(title)), m_what(what.isEmpty() ? m_title : std::move(what)),
          m_router(router)
    {
    }
    QString title() const { return m_title; }
    QString detail() const { return m_what + QStringLiteral(" is not available in this version yet."); }
    Q_INVOKABLE void back() { m_router->close(this); }

private:
    QString m_title;
    QString m_what;
    Router *m_router;
};

} // namespace orvane
