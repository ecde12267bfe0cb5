/*
 * Stands in for the router in tests. push parents the controller to the router, records it in
 * pushes and on the open stack, then suspends until a closed signal names that controller. close
 * accepts only the top of open, pops it, emits closed with the result, which resumes the matching
 * push, and schedules the controller for deletion. Toasts are only collected.
 */
#pragma once

// A Router for controller tests: records what a screen opens and toasts, and
// lets the test close the pushed screens with chosen results.

#include "screens/router.h"

#include <QCoro/QCoroSignal>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace orvane::test {

class FakeRouter : public QObject, public Router {
    Q_OBJECT
public:
    struct Pushed {
        QString view;
        QPointer<QObject> controller;
    };
    struct Toast {
        QString message;
        bool err;
    };

    QCoro::Task<QVariant> push(QString view, QObject *controller) override
    {
        // Guarded pointers let the loop notice that the router or the controller was destroyed
        // while the coroutine was suspended.
        QPointer<FakeRouter> self = this;
        QPointer<QObject> ctl = controller;
        if (controller)
            controller->setParent(this);
        pushes.append({view, controller});
        open.append(controller);
        Q_EMIT pushed(view);
        for (;;) {
            auto closing = qCoro(this, &FakeRouter::closed);
            const auto [who, result] = co_await closing;
            if (!self)
                co_return QVariant();
            // Closings of other screens are skipped; once the controller is gone, whichever
            // closing comes next ends the wait with its result.
            if (who == ctl.data() || !ctl)
                co_return result;
        }
    }

    void close(QObject *controller, QVariant result = {}) override
    {
        // Only the top screen can be closed; any other controller is ignored and open is left
        // unchanged.
        if (open.isEmpty() || open.last() != controller)
            return;
        open.removeLast();
        Q_EMIT closed(controller, result);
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
    QList<Toast> toasts;

Q_SIGNALS:
    void pushed(QString view);
    void closed(QObject *controller, QVariant result);
};

} // namespace orvane::test
