#pragma once

#include "screens/router.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace orvane {

// What a push waits on: one per page, told once when that page closes.
// (A shared "some page closed" signal would not do: its awaiters hear it by
// queued calls, and two pages closing in one go would reach an awaiter that
// had already finished with the first.)
class PageWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void closed(QVariant result);
};

// The window's screen stack as a Router. Views are pushed through the main
// window's pushPage/popPage functions; each push waits for its own page to
// close and hands back the result it closed with. Pages that go away without
// a result (back) complete their push with an invalid QVariant.
class Navigator : public QObject, public Router {
    Q_OBJECT
public:
    explicit Navigator(QObject *window, QObject *parent = nullptr);

    QCoro::Task<QVariant> push(Route route, QObject *controller) override;
    void close(QObject *controller, QVariant result = {}) override;
    void toast(QString message, bool err = false) override;

    // Replaces the whole stack with one screen (the home screen at start).
    void setRoot(Route route, QObject *controller);

    int depth() const { return m_pages.size(); }

    static QUrl viewUrl(Route route);

public Q_SLOTS:
    // Back: closes the top page without a result (the root stays).
    void back();

private:
    struct Page {
        QPointer<QQuickItem> item;
        QPointer<QObject> controller;
        QPointer<PageWaiter> waiter;
    };
    void finish(int index, QVariant result);
    // Deletes a closed screen's controller once its page has gone.
    static void retire(QObject *controller, QQuickItem *item);

    QPointer<QObject> m_window;
    QList<Page> m_pages; // pushed pages, bottom to top (the root is not among them)
    QPointer<QObject> m_rootController;
    QPointer<QQuickItem> m_rootItem;
};

} // namespace orvane
