#pragma once

#include "platform/store_error.h"
#include "services/errors.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvane {

// What an awaited call ended with: its value, or the text of the failure it
// threw, in the form screens show ("Exception: …"). Never throws itself.
// A failure of the secure store, kept whole so that a screen can explain it
// and offer a way on instead of showing only its text.
struct StoreFailure {
    StoreTrouble trouble = StoreTrouble::Other;
    QString message;
    QString detail;
};

template <typename T> class Outcome {
public:
    static Outcome done(T value) { return Outcome(std::move(value), {}); }
    static Outcome failed(QString error, std::optional<StoreFailure> store = std::nullopt)
    {
        Outcome out(std::nullopt, std::move(error));
        out.m_store = std::move(store);
        return out;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }
    // Empty when ok().
    const QString &error() const { return m_error; }
    // Set when the failure was the secure store's.
    const std::optional<StoreFailure> &storeFailure() const { return m_store; }

private:
    Outcome(std::optional<T> value, QString error) : m_value(std::move(value)), m_error(std::move(error)) {}
    std::optional<T> m_value;
    QString m_error;
    std::optional<StoreFailure> m_store;
};

template <> class Outcome<void> {
public:
    static Outcome done() { return Outcome({}); }
    static Outcome failed(QString error, std::optional<StoreFailure> store = std::nullopt)
    {
        Outcome out(std::move(error));
        out.m_store = std::move(store);
        return out;
    }

    bool ok() const { return m_error.isEmpty(); }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_error; }
    const std::optional<StoreFailure> &storeFailure() const { return m_store; }

private:
    explicit Outcome(QString error) : m_error(std::move(error)) {}
    QString m_error;
    std::optional<StoreFailure> m_store;
};

namespace detail {
inline QString failureText(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(std::move(thrown));
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Exception: unknown error");
    }
}

// The store's failure, whole, when that is what was thrown.
inline std::optional<StoreFailure> storeFailureOf(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(std::move(thrown));
    } catch (const StoreError &e) {
        return StoreFailure{e.trouble(), e.message(), e.detail()};
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace detail

// Awaits `call` and turns what it threw into an Outcome, so the code after
// the wait reads as one straight line:
//
//     auto listing = attempt(m_node.history(m_beingId));
//     const auto entries = co_await listing;
//     if (!self) co_return;                 // the owner went during the wait
//     if (!entries) { toast(entries.error()); co_return; }
template <typename T> QCoro::Task<Outcome<T>> attempt(QCoro::Task<T> call)
{
    std::exception_ptr thrown;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await call;
            co_return Outcome<void>::done();
        } else {
            T value = co_await call;
            co_return Outcome<T>::done(std::move(value));
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    co_return Outcome<T>::failed(detail::failureText(thrown), detail::storeFailureOf(thrown));
}

namespace detail {
template <typename Owner, typename T, typename Then>
QCoro::Task<> runGuarded(QPointer<Owner> owner, QCoro::Task<T> call, Then then)
{
    auto trying = attempt(std::move(call));
    Outcome<T> outcome = co_await trying;
    if (owner)
        then(std::move(outcome));
}
} // namespace detail

// Starts `call` and returns at once. When it ends, `then` gets its Outcome,
// but only while `owner` still exists: a screen that went during the wait
// is never touched. For a one-step call whose result is only shown.
template <typename Owner, typename T, typename Then> void guarded(Owner *owner, QCoro::Task<T> call, Then then)
{
    auto running = detail::runGuarded(QPointer<Owner>(owner), std::move(call), std::move(then));
    Q_UNUSED(running);
}

} // namespace orvane
