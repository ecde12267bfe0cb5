#pragma once

#include "platform/clipboard.h"

namespace orvane {

// The system clipboard through QGuiApplication (needs a QGuiApplication).
class QtClipboard : public Clipboard {
public:
    QString text() const override;
    void setText(const QString &text) override;
    void setSecretText(const QString &text, int clearAfterMs = kSecretLifetimeMs) override;
    bool setImage(const QByteArray &encoded) override;
};

} // namespace orvane
