#pragma once

// Runs a coroutine to completion on a nested event loop. For command-line
// tools, benchmarks and tests only: screens always co_await.

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <utility>

namespace orvane {

namespace detail {

// QCoro's own waitFor never returns when the task throws, and needs a
// default-constructible result; this one rethrows and does not.
template <typename T>
QCoro::Task<> runToEnd(QCoro::Task<T> inner, QEventLoop &loop, bool &done, std::optional<T> &out,
                       std::exception_ptr &error)
{
    try {
        out.emplace(co_await std::move(inner));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> runToEnd(QCoro::Task<> inner, QEventLoop &loop, bool &done, std::exception_ptr &error)
{
    try {
        co_await std::move(inner);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

template <typename T> T waitFor(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = detail::runToEnd(std::move(task), loop, done, result, error);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void waitFor(QCoro::Task<> &&task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto runner = detail::runToEnd(std::move(task), loop, done, error);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace orvane
