#pragma once

#include <QString>

namespace orvane {

// The one spelling of a node's base URL: white space around it and every
// trailing "/" removed. Scheme, host case, port and path stay as given, so two
// URLs name the same node only when their cleaned texts are equal.
inline QString cleanNodeUrl(const QString &url)
{
    QString out = url.trimmed();
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

} // namespace orvane
