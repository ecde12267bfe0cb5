/*
 * Builds the network map: load runs a few workers that take URLs from one shared Round, fetch each
 * node's /mesh/map with fetchOne and store the parsed points in that URL's slot. merge joins the
 * slots in URL order, dropping repeated keys and stopping at kMaxPoints. fit, project and place
 * then turn the points into pin centres on a drawing of 2000 by 857 units scaled to the available
 * size.
 */
#include "mesh_map.h"
#include "services/node/json_intake.h"

#include "services/node/http_client.h"
#include "services/node/net_limits.h"
#include "services/node/node_url.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace orvane {

using nlohmann::ordered_json;

namespace {

// The text form of a member for the point's key and its card: a text as it
// is, a number as JSON writes it, an absent member as "null".
QString textForm(const ordered_json &object, const char *key)
{
    // dump keeps a number's written form, so 51 and 51.0 give different texts and so different
    // keys; an explicit null and an absent member both give "null".
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QStringLiteral("null");
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

std::optional<double> finiteNumber(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    // A number written as text, such as "51.5", is refused; integers are read as doubles.
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// A label or city: text only, without control characters (a line break
// would break the card's layout), cut to a length the card can show.
QString plainText(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    QString text = QString::fromStdString(it->get<std::string>());
    // Control characters and line or paragraph separators become spaces before trimming, so
    // "Paris\n" reads as "Paris".
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    text = text.trimmed();
    // The cut counts UTF-16 units: 120 of them, or 119 when the 120th is the first half of a pair.
    if (text.size() > MeshMap::kMaxTextChars) {
        text.truncate(MeshMap::kMaxTextChars);
        // Never leave half of a surrogate pair at the end.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

// Shared by the workers of one load: next is the index of the next URL to take, and answers holds
// one slot per URL.
struct Round {
    QStringList urls;
    QList<std::optional<QList<MapPoint>>> answers;
    qsizetype next = 0;
};

QCoro::Task<> worker(std::shared_ptr<Round> round)
{
    while (round->next < round->urls.size()) {
        // The index is taken before the await, and workers run on one event loop and only suspend
        // at the await, so no two workers ever take the same URL.
        const qsizetype index = round->next++;
        auto fetching = MeshMap::fetchOne(round->urls[index]);
        // Each answer goes to its URL's own slot, so merge sees them in URL order whatever order
        // they finish in.
        round->answers[index] = co_await std::move(fetching);
    }
}

} // namespace

std::optional<QList<MapPoint>> MeshMap::parse(const QByteArray &body)
{
    // A body that is not JSON or not an object gives nothing, which merge does not count as
    // answered; one without a points array gives an empty list, which does count.
    std::optional<ordered_json> parsed = tryParseOutsideJson(viewOf(body));
    if (!parsed)
        return std::nullopt;
    const ordered_json &answer = *parsed;
    if (!answer.is_object())
        return std::nullopt;
    QList<MapPoint> points;
    const auto list = answer.find("points");
    if (list == answer.end() || !list->is_array())
        return points;
    // The cap counts elements looked at, skipped ones included: of 6000 elements, only the first
    // 5000 are read.
    const std::size_t count = std::min<std::size_t>(list->size(), std::size_t(kMaxPointsPerNode));
    for (std::size_t i = 0; i < count; ++i) {
        const ordered_json &element = (*list)[i];
        if (!element.is_object())
            continue;
        const auto lat = finiteNumber(element, "lat");
        const auto lon = finiteNumber(element, "lon");
        if (!lat || !lon)
            continue;
        MapPoint point;
        const auto kind = element.find("kind");
        point.kindText =
            kind != element.end() && kind->is_string() ? QString::fromStdString(kind->get<std::string>()) : QString();
        // Any other kind text, or none, makes a Peer; kindText keeps the text as sent.
        point.kind = point.kindText == QLatin1String("node")      ? MapPoint::Kind::Node
                     : point.kindText == QLatin1String("storage") ? MapPoint::Kind::Storage
                                                                  : MapPoint::Kind::Peer;
        point.lat = *lat;
        point.lon = *lon;
        point.latText = textForm(element, "lat");
        point.lonText = textForm(element, "lon");
        point.label = plainText(element, "label");
        point.city = plainText(element, "city");
        // The key uses textForm of kind, so an absent kind gives "null:…" while kindText stays
        // empty.
        point.key = textForm(element, "kind") + QLatin1Char(':') + point.latText + QLatin1Char(':') + point.lonText;
        points.append(std::move(point));
    }
    return points;
}

MeshMapLoad MeshMap::merge(const QList<std::optional<QList<MapPoint>>> &answers)
{
    MeshMapLoad result;
    // asked counts every slot; answered counts those holding a list, even an empty one.
    result.asked = int(answers.size());
    QSet<QString> seen;
    for (const auto &answer : answers) {
        if (!answer)
            continue;
        ++result.answered;
        for (const MapPoint &point : *answer) {
            // Once the cap is reached every further point is skipped, but later answers are still
            // counted as answered.
            if (result.points.size() >= kMaxPoints)
                break;
            // The first occurrence wins: a point repeated by a later node, or twice by the same
            // node, is dropped.
            if (seen.contains(point.key))
                continue;
            seen.insert(point.key);
            result.points.append(point);
        }
    }
    return result;
}

QCoro::Task<std::optional<QList<MapPoint>>> MeshMap::fetchOne(QString base)
{
    const QString url = cleanNodeUrl(base);
    try {
        auto request = HttpClient::get(QUrl(url + QStringLiteral("/mesh/map")), {}, limits::meshMap);
        const HttpResponse response = co_await std::move(request);
        // Any status but 200, and any transport failure, time-out or size cut, count as no answer.
        if (response.status != 200)
            co_return std::nullopt;
        co_return parse(response.body);
    } catch (const NetworkError &) {
        co_return std::nullopt;
    }
}

QCoro::Task<MeshMapLoad> MeshMap::load(QStringList urls)
{
    auto round = std::make_shared<Round>();
    round->urls = std::move(urls);
    round->answers.resize(round->urls.size());
    // Every node is asked, but only a few at a time: a long learned list
    // costs a few rounds of the slowest node, not a connection to each at once.
    const qsizetype workers = std::min<qsizetype>(kMaxParallel, round->urls.size());
    std::vector<QCoro::Task<>> running;
    running.reserve(std::size_t(workers));
    for (qsizetype i = 0; i < workers; ++i)
        running.push_back(worker(round));
    for (auto &task : running)
        co_await std::move(task);
    co_return merge(round->answers);
}

QSizeF MeshMap::fit(QSizeF available)
{
    const double w = std::max(0.0, available.width());
    const double h = std::max(0.0, available.height());
    // For example, 1000 by 1000 gives 1000 by 428.5, while 1000 by 300 is too low, so the height
    // 300 sets the width to about 700.1; negative sizes count as zero.
    const double height = w * kMapHeight / kMapWidth;
    if (height > h)
        return {h * kMapWidth / kMapHeight, h};
    return {w, height};
}

QPointF MeshMap::project(double lat, double lon, QSizeF size)
{
    // Linear in lon and lat and clamped to the drawing: lon 0 lands at 1005/2000 of the width, and
    // a position past an edge is held at that edge.
    const double x = std::clamp((1005.0 + 5.213 * lon) / kMapWidth, 0.0, 1.0) * size.width();
    const double y = std::clamp((503.9 - 6.322 * lat) / kMapHeight, 0.0, 1.0) * size.height();
    return {x, y};
}

QList<QPointF> MeshMap::place(const QList<MapPoint> &points, QSizeF size)
{
    QList<QPointF> placed;
    placed.reserve(points.size());
    QHash<quint64, int> cells;
    cells.reserve(points.size());
    for (const MapPoint &point : points) {
        QPointF at = project(point.lat, point.lon, size);
        // std::round rounds halves away from zero.
        const auto cx = qint32(std::round(at.x() / kCell));
        const auto cy = qint32(std::round(at.y() / kCell));
        // cx and cy are packed into one 64-bit key; the quint32 casts keep negative indices apart
        // from positive ones.
        const quint64 cell = (quint64(quint32(cx)) << 32) | quint32(cy);
        const int earlier = cells.value(cell, 0);
        cells.insert(cell, earlier + 1);
        // The first point in a cell stays where it was projected; the k-th later one moves
        // kFanRadius away at kFanAngle×k radians, so the second moves by about (−8.8, 12.1).
        if (earlier >= 1) {
            at.rx() += kFanRadius * std::cos(kFanAngle * earlier);
            at.ry() += kFanRadius * std::sin(kFanAngle * earlier);
        }
        placed.append(at);
    }
    return placed;
}

} // namespace orvane
