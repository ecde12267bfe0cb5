#include "public_beings.h"

#include "being_id.h"
#include "http_client.h"
#include "json_answer.h"
#include "net_limits.h"
#include "services/errors.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace orvane {

using nlohmann::ordered_json;

namespace {

QList<PublicBeing> readBeings(const ordered_json &answer)
{
    QList<PublicBeing> out;
    const auto it = answer.find("beings");
    if (it == answer.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw OrvaneError(
            OrvaneError::Kind::Type,
            QStringLiteral("Answer member beings must be a list, but is %1").arg(QString::fromUtf8(it->type_name())));
    for (const auto &entry : *it) {
        if (!entry.is_object())
            continue;
        PublicBeing being;
        bool hasId = false;
        being.beingId = textMember(entry, "being_id", &hasId);
        // An entry without an id can be neither shown by it nor opened, and
        // one that is no being id would change the path of every request
        // made with it.
        if (!hasId || !isBeingId(being.beingId))
            continue;
        being.name = textMember(entry, "name", &being.hasName);
        being.ownerName = textMember(entry, "owner_name", &being.hasOwner);
        out.append(being);
    }
    return out;
}

} // namespace

QString PublicBeing::displayName() const
{
    return hasName && !name.trimmed().isEmpty() ? name : beingId;
}

QString PublicBeing::sortKey() const
{
    return (hasName ? name : beingId).toLower();
}

QCoro::Task<QList<PublicBeing>> PublicBeings::list(QString base)
{
    auto request = HttpClient::get(QUrl(base + QStringLiteral("/public")), {}, limits::publicList);
    const HttpResponse response = co_await request;
    co_return readBeings(parseAnswerObject(response.body));
}

QCoro::Task<std::optional<PublicRecord>> PublicBeings::record(QString base, QString beingId)
{
    if (!isBeingId(beingId))
        co_return std::nullopt;
    ordered_json state;
    try {
        auto request = HttpClient::get(QUrl(base + QStringLiteral("/public/") + beingId), {}, limits::publicBeing);
        const HttpResponse response = co_await request;
        const ordered_json answer = tryParseOutsideJson(viewOf(response.body)).value_or(ordered_json());
        if (answer.is_object() && answer.contains("state"))
            state = answer["state"];
    } catch (const std::exception &) {
        // A record that cannot be read is simply not shown.
    }
    if (!state.is_object())
        co_return std::nullopt;
    PublicRecord record;
    const auto identity = state.find("identity");
    if (identity != state.end() && identity->is_object())
        record.base = textMember(*identity, "base");
    const auto memory = state.find("memory");
    if (memory != state.end() && memory->is_array())
        record.kept = qsizetype(memory->size());
    co_return record;
}

} // namespace orvane
