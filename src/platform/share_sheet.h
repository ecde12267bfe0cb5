#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace orvane {

// The platform's share sheet for a piece of text (a public key, a backup).
class ShareSheet {
public:
    enum class Outcome { Shared, Dismissed, CopiedToClipboard };

    virtual ~ShareSheet() = default;
    virtual QCoro::Task<Outcome> shareText(QString text, QString subject) = 0;
};

using ShareSheetPtr = std::shared_ptr<ShareSheet>;

} // namespace orvane
