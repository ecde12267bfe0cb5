#pragma once

#include <QString>

#include <stdexcept>

namespace orvane {

// A failure of the device's secure store or preference store. Callers let it
// propagate unchanged; screens show its message.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace orvane
