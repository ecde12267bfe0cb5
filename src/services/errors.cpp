/*
 * Formats any exception for screens as "Exception: " plus its UTF-8 what() text.
 */
#include "errors.h"

namespace orvane {

QString errorText(const std::exception &e)
{
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}

} // namespace orvane
