#pragma once

// Helpers for running coroutines to completion inside a test.

#include "services/wait_for.h"

#include <exception>
#include <optional>
#include <string>

namespace orvane::test {

template <typename T> T await(QCoro::Task<T> &&task)
{
    return orvane::waitFor(std::move(task));
}

inline void await(QCoro::Task<> &&task)
{
    orvane::waitFor(std::move(task));
}

// The message of the exception the task ends with, or nothing if it succeeds.
template <typename T> std::optional<std::string> failureOf(QCoro::Task<T> &&task)
{
    try {
        orvane::waitFor(std::move(task));
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

} // namespace orvane::test
