#pragma once

#include "platform/url_opener.h"

namespace orvane {

// Hands the address to the desktop's default handler (the browser).
class DesktopUrlOpener : public UrlOpener {
public:
    QCoro::Task<bool> open(QUrl url) override;
};

} // namespace orvane
