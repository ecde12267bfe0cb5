/*
 * Returns whatever QDesktopServices::openUrl answers for the address.
 */
#include "desktop_url_opener.h"

#include <QDesktopServices>

namespace orvane {

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}

} // namespace orvane
