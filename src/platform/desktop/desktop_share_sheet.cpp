#include "desktop_share_sheet.h"

namespace orvane {

QCoro::Task<ShareSheet::Outcome> DesktopShareSheet::shareText(QString text, QString subject)
{
    Q_UNUSED(subject); // a clipboard has no subject line
    m_clipboard->setText(text);
    co_return Outcome::CopiedToClipboard;
}

} // namespace orvane
