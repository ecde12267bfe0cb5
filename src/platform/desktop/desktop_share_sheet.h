#pragma once

#include "platform/clipboard.h"
#include "platform/share_sheet.h"

namespace orvane {

// Desktops have no share sheet: the text goes to the clipboard instead and
// the caller hears CopiedToClipboard, so it can say so.
class DesktopShareSheet : public ShareSheet {
public:
    explicit DesktopShareSheet(ClipboardPtr clipboard) : m_clipboard(std::move(clipboard)) {}

    QCoro::Task<Outcome> shareText(QString text, QString subject) override;

private:
    ClipboardPtr m_clipboard;
};

} // namespace orvane
