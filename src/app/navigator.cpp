#include "navigator.h"

#include <QCoro/QCoroSignal>
#include <QVariantMap>

namespace orvane {

Navigator::Navigator(QObject *window, QObject *parent) : QObject(parent), m_window(window) {}

QUrl Navigator::viewUrl(Route route)
{
    return QUrl(QStringLiteral("qrc:/Orvane/Screens/") + viewOf(route));
}

static QQuickItem *callPush(QObject *window, const QUrl &url, QObject *controller, bool replaceAll)
{
    QVariant item;
    QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue(controller)}};
    QMetaObject::invokeMethod(window, replaceAll ? "showOnly" : "pushPage", Q_RETURN_ARG(QVariant, item),
                              Q_ARG(QVariant, url), Q_ARG(QVariant, properties));
    return qvariant_cast<QQuickItem *>(item);
}

void Navigator::setRoot(Route route, QObject *controller)
{
    // Everything above the old root goes with it.
    while (!m_pages.isEmpty())
        finish(int(m_pages.size()) - 1, {});
    QPointer<QQuickItem> oldRoot = m_rootItem;
    QObject *oldController = m_rootController;
    m_rootController = controller;
    if (controller)
        controller->setParent(this);
    m_rootItem = m_window ? callPush(m_window, viewUrl(route), controller, true) : nullptr;
    retire(oldController, oldRoot);
}

QCoro::Task<QVariant> Navigator::push(Route route, QObject *controller)
{
    if (controller)
        controller->setParent(this);
    QQuickItem *item = m_window ? callPush(m_window, viewUrl(route), controller, false) : nullptr;
    auto *waiter = new PageWaiter(this);
    m_pages.append(Page{item, controller, waiter});
    if (!item) {
        qWarning("orvane: could not show %s", qPrintable(viewOf(route)));
        finish(int(m_pages.size()) - 1, {});
        waiter->deleteLater();
        co_return QVariant();
    }
    // Wait for this page to close, whoever closes it.
    auto closed = qCoro(waiter, &PageWaiter::closed, std::chrono::milliseconds(-1));
    const std::optional<QVariant> result = co_await closed;
    // The result came by a queued call to the waiter, so the waiter may go
    // only now: deleted when the page closed, it would take that call with it
    // wherever deferred deletions run before other posted events.
    waiter->deleteLater();
    co_return result.value_or(QVariant());
}

void Navigator::close(QObject *controller, QVariant result)
{
    if (m_pages.isEmpty() || m_pages.last().controller != controller)
        return;
    finish(int(m_pages.size()) - 1, std::move(result));
}

void Navigator::back()
{
    if (!m_pages.isEmpty())
        finish(int(m_pages.size()) - 1, {});
}

void Navigator::finish(int index, QVariant result)
{
    const Page page = m_pages.takeAt(index);
    if (m_window && page.item)
        QMetaObject::invokeMethod(m_window, "popPage", Q_ARG(QVariant, QVariant::fromValue<QQuickItem *>(page.item)));
    QObject *controller = page.controller;
    if (page.waiter)
        Q_EMIT page.waiter->closed(result);
    retire(controller, page.item);
}

void Navigator::retire(QObject *controller, QQuickItem *item)
{
    if (!controller)
        return;
    // The page slides away still bound to its controller: keep the object
    // until the page is gone, frozen so nothing it still finishes shows.
    controller->blockSignals(true);
    if (item)
        connect(item, &QObject::destroyed, controller, &QObject::deleteLater);
    else
        controller->deleteLater();
}

void Navigator::toast(QString message, bool err)
{
    if (m_window)
        QMetaObject::invokeMethod(m_window, "toast", Q_ARG(QVariant, message), Q_ARG(QVariant, err));
}

} // namespace orvane
