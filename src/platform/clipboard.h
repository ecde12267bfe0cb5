#pragma once

#include <QString>

#include <memory>

namespace orvane {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

using ClipboardPtr = std::shared_ptr<Clipboard>;

} // namespace orvane
