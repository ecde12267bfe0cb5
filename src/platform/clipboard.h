#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace orvane {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    // A secret (an account export, a backup): marked so clipboard managers
    // do not keep it in their history, and cleared after `clearAfterMs` if
    // the clipboard still holds it then.
    virtual void setSecretText(const QString &text, int clearAfterMs = kSecretLifetimeMs)
    {
        Q_UNUSED(clearAfterMs);
        setText(text);
    }
    // A picture as its encoded bytes (PNG, JPEG, WebP…), put on the clipboard
    // as an image. False when the bytes are no picture or the platform's
    // clipboard holds no images.
    virtual bool setImage(const QByteArray &encoded)
    {
        Q_UNUSED(encoded);
        return false;
    }
    static constexpr int kSecretLifetimeMs = 60'000;
};

using ClipboardPtr = std::shared_ptr<Clipboard>;

} // namespace orvane
