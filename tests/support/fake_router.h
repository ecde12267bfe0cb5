#pragma once

// A Router for controller tests: records what a screen opens and toasts, and
// lets the test close the pushed screens with chosen results.

#include "screens/router.h"

#include <QCoro/QCoroSignal>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <ostream>

namespace orvane {
// Failed expectations name the route.
inline void PrintTo(Route route, std::ostream *out)
{
    *out << routeName(route).toStdString();
}
} // namespace orvane

namespace orvane::test {

// Told once, when its own page closes (see Navigator's PageWaiter).
class FakePageWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void closed(QVariant result);
};

class FakeRouter : public QObject, public Router {
    Q_OBJECT
public:
    struct Pushed {
        Route route;
        QPointer<QObject> controller;
    };
    struct Toast {
        QString message;
        bool err;
    };

    QCoro::Task<QVariant> push(Route route, QObject *controller) override
    {
        if (controller)
            controller->setParent(this);
        auto *waiter = new FakePageWaiter(this);
        pushes.append({route, controller});
        open.append(controller);
        waiters.append(waiter);
        Q_EMIT pushed(route);
        auto closing = qCoro(waiter, &FakePageWaiter::closed, std::chrono::milliseconds(-1));
        const std::optional<QVariant> result = co_await closing;
        // Only now: the result came by a queued call to the waiter (see Navigator::push).
        waiter->deleteLater();
        co_return result.value_or(QVariant());
    }

    void close(QObject *controller, QVariant result = {}) override
    {
        if (open.isEmpty() || open.last() != controller)
            return;
        open.removeLast();
        QPointer<FakePageWaiter> waiter = waiters.takeLast();
        Q_EMIT closed(controller, result);
        if (waiter)
            Q_EMIT waiter->closed(result);
        if (controller)
            controller->deleteLater();
    }

    void toast(QString message, bool err = false) override { toasts.append({message, err}); }

    // Closes the top screen as the user would (back: no result).
    void closeTop(QVariant result = {})
    {
        if (!open.isEmpty())
            close(open.last(), std::move(result));
    }

    QStringList toastTexts() const
    {
        QStringList texts;
        for (const auto &t : toasts)
            texts << t.message;
        return texts;
    }

    QList<Pushed> pushes;
    QList<QPointer<QObject>> open;
    QList<QPointer<FakePageWaiter>> waiters; // one per open page
    QList<Toast> toasts;

Q_SIGNALS:
    void pushed(orvane::Route route);
    void closed(QObject *controller, QVariant result);
};

} // namespace orvane::test
