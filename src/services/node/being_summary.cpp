/*
 * Reads a node's /beings answer into BeingSummary values, taking text and flags through the
 * json_answer helpers and counts through countOf, so a member of the wrong type never throws.
 */
#include "being_summary.h"

#include "json_answer.h"

namespace orvane {

namespace {

using nlohmann::ordered_json;

// A count as the node states it: a whole number that fits, else 0. A float
// such as 3.0 counts as 3; 2.5, -1 and 1e300 do not count.
qint64 countOf(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    // Unsigned is tested first because the JSON reader stores non-negative integers as unsigned.
    // Values above 2^53 give 0, the same bound the float branch uses; negative integers reach the
    // next branch and become 0 through max.
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() <= std::uint64_t(1) << 53 ? qint64(it->get<std::uint64_t>()) : 0;
    if (it->is_number_integer())
        return std::max<qint64>(0, it->get<qint64>());
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (value >= 0 && value <= 9007199254740992.0 && value == double(qint64(value)))
            return qint64(value);
    }
    return 0;
}

} // namespace

QString BeingSummary::title() const
{
    const QString trimmed = name.trimmed();
    // A name of only blanks, such as "  ", gives the being id instead.
    return trimmed.isEmpty() ? beingId : trimmed;
}

BeingSummary BeingSummary::fromJson(const ordered_json &entry)
{
    BeingSummary s;
    // A non-object gives an all-default summary with an empty id.
    if (!entry.is_object())
        return s;
    s.beingId = textMember(entry, "being_id");
    s.name = textMember(entry, "name");
    s.role = textMember(entry, "role");
    s.hasAvatar = flagOf(entry, "has_avatar");
    s.sharded = flagOf(entry, "sharded");
    s.shards = countOf(entry, "shards");
    s.holders = countOf(entry, "holders");
    s.k = countOf(entry, "k");
    s.n = countOf(entry, "n");
    return s;
}

QList<BeingSummary> BeingSummary::listFrom(const ordered_json &answer)
{
    QList<BeingSummary> out;
    if (!answer.is_object())
        return out;
    const auto it = answer.find("beings");
    if (it == answer.end() || !it->is_array())
        return out;
    for (const auto &entry : *it)
        if (entry.is_object())
            out.append(fromJson(entry));
    return out;
}

} // namespace orvane
