#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

#include <memory>

namespace orvane {

// Opens an address in the external browser (or the app that handles it).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Answers whether something took the address.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

using UrlOpenerPtr = std::shared_ptr<UrlOpener>;

} // namespace orvane
