#include "being_id.h"

#include <algorithm>

namespace orvane {

namespace {

bool allowedInId(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
}

} // namespace

QString normalizeBeingId(const QString &typed)
{
    const QString lowered = typed.trimmed().toLower();
    QString out;
    out.reserve(lowered.size());
    bool inRun = false;
    for (const QChar c : lowered) {
        if (allowedInId(c)) {
            out.append(c);
            inRun = false;
        } else if (!inRun) {
            // A run of any length, including a surrogate pair or a combining
            // sequence, collapses to one separator.
            out.append(QLatin1Char('-'));
            inRun = true;
        }
    }
    return out;
}

bool isBeingId(const QString &text)
{
    if (text.isEmpty() || text.size() > 100)
        return false;
    return std::all_of(text.begin(), text.end(), allowedInId);
}

} // namespace orvane
