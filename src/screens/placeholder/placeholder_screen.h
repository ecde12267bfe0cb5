#pragma once

#include "screens/router.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// A page for a screen that this build does not have yet: it says so plainly
// and offers the way back. Never shows made-up content.
class PlaceholderScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlaceholderController)
    QML_UNCREATABLE("made by the screen that opens it")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    // An explaining page stands alone: there is nothing to go back to.
    Q_PROPERTY(bool closable READ closable CONSTANT)
public:
    // `what` names the missing feature in the sentence under the title; the
    // title itself by default.
    PlaceholderScreen(QString title, Router *router, QObject *parent = nullptr, QString what = {})
        : QObject(parent), m_title(std::move(title)), m_what(what.isEmpty() ? m_title : std::move(what)),
          m_router(router)
    {
    }
    // A page that explains why the app cannot go on (a key store that
    // refused access, say) in a sentence of its own.
    static PlaceholderScreen *explaining(QString title, QString sentence, Router *router)
    {
        auto *page = new PlaceholderScreen(std::move(title), router);
        page->m_sentence = std::move(sentence);
        return page;
    }

    QString title() const { return m_title; }
    bool closable() const { return m_sentence.isEmpty(); }
    QString detail() const
    {
        return m_sentence.isEmpty() ? tr("%1 is not available in this version yet.").arg(m_what) : m_sentence;
    }
    Q_INVOKABLE void back() { m_router->close(this); }

private:
    QString m_title;
    QString m_what;
    QString m_sentence;
    Router *m_router;
};

} // namespace orvane
