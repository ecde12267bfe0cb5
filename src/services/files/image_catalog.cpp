/*
 * Keeps each being's image catalog as JSON array text in the preference store and edits it by
 * whole-array read-modify-write. readCatalog parses the text, keeps only elements that pass
 * isCatalogElement and remembers text that is no array. add, remove and setStar change that list,
 * and writeCatalog stores it back, first copying any unreadable text to the aside key. add gives
 * each entry a microsecond id from nextImageId, kept rising by a process-wide counter, and a
 * millisecond ts, then trimCatalog drops the oldest unstarred entries beyond 50.
 */
#include "image_catalog.h"
#include "services/node/json_intake.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

namespace orvane {

namespace {

QString catalogText(const nlohmann::json &value)
{
    // Null reads as empty text, as with a prompt stored as null; other non-strings read as their
    // compact JSON.
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A stored element we can trust to be one of ours: an object whose members,
// where present, have the types we write. Anything else is skipped alone.
bool isCatalogElement(const nlohmann::json &element)
{
    if (!element.is_object())
        return false;
    const auto id = element.find("id");
    const auto url = element.find("url");
    // id and url are required strings; the rest may be absent, so {"id":"1","url":"u"} passes and
    // reads with ts 0, unstarred.
    if (id == element.end() || !id->is_string() || url == element.end() || !url->is_string())
        return false;
    const auto prompt = element.find("prompt");
    if (prompt != element.end() && !prompt->is_string() && !prompt->is_null())
        return false;
    const auto ts = element.find("ts");
    // ts must be a JSON integer: 1.5 or "123" drops the whole element.
    if (ts != element.end() && !ts->is_number_integer())
        return false;
    const auto starred = element.find("starred");
    return starred == element.end() || starred->is_boolean();
}

struct StoredCatalog {
    QList<ImageEntry> entries; // in stored order
    // Text that was there but is no catalog; kept aside before it is overwritten.
    std::optional<QString> unreadable;
};

StoredCatalog readCatalog(const PreferenceStorePtr &prefs, const QString &beingId)
{
    StoredCatalog catalog;
    if (!prefs)
        return catalog;
    std::optional<QString> text;
    // A store that throws on read is treated as an empty catalog, which is what lets all() never
    // throw.
    try {
        text = prefs->getString(ImageCatalog::keyFor(beingId));
    } catch (const std::exception &) {
        return catalog;
    }
    // Absent or blank text is an empty catalog, not unreadable text.
    if (!text || text->trimmed().isEmpty())
        return catalog;
    // Text that does not parse becomes a null json, so it falls into the not-an-array case and is
    // kept aside on the next write.
    const auto parsed = tryParseOutsideJsonUnordered(text->toStdString()).value_or(nlohmann::json());
    if (!parsed.is_array()) {
        catalog.unreadable = *text;
        return catalog;
    }
    // An array with some bad elements is not unreadable: those elements are skipped here and are
    // absent from the next write.
    for (const auto &element : parsed) {
        if (isCatalogElement(element))
            catalog.entries.append(ImageEntry::fromMap(element));
    }
    return catalog;
}

void writeCatalog(const PreferenceStorePtr &prefs, const QString &beingId, const StoredCatalog &catalog)
{
    if (!prefs)
        throw StoreError(QStringLiteral("No preference store"));
    // Whatever was unreadable may still be the user's images in a form a
    // later version understands: keep the first such text, never a later one.
    if (catalog.unreadable) {
        const QString aside = ImageCatalog::unreadableKeyFor(beingId);
        if (!prefs->contains(aside))
            prefs->setString(aside, *catalog.unreadable);
    }
    // Entries go back through toMap, so every stored element has all five keys afterwards; a null
    // prompt is stored as an empty string.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto &entry : catalog.entries)
        array.push_back(entry.toMap());
    prefs->setString(ImageCatalog::keyFor(beingId),
                     QString::fromStdString(array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

// Drops the oldest unstarred entries, by position, until 50 unstarred remain.
// By position, not by id: a starred entry that shares an id with an old
// unstarred one (a catalog edited elsewhere) must survive.
void trimCatalog(QList<ImageEntry> &entries)
{
    // Example: 53 unstarred and 4 starred give excess 3; the first three unstarred in stored order
    // go, and every starred entry stays where it sits.
    const auto unstarred = std::count_if(entries.begin(), entries.end(), [](const auto &e) { return !e.starred; });
    qsizetype excess = unstarred - ImageCatalog::kKeepUnstarred;
    if (excess <= 0)
        return;
    QList<ImageEntry> kept;
    kept.reserve(entries.size() - excess);
    for (auto &entry : entries) {
        if (!entry.starred && excess > 0) {
            --excess;
            continue;
        }
        kept.append(std::move(entry));
    }
    entries = std::move(kept);
}

qint64 idValue(const QString &id)
{
    bool ok = false;
    // Ids that are not decimal integers count as 0, so they never raise the next id.
    const qint64 value = id.toLongLong(&ok);
    return ok ? value : 0;
}

// The highest id this process handed out: two adds in the same microsecond,
// or after the clock stepped back, still get distinct, rising ids.
qint64 g_lastIssuedImageId = 0;

qint64 nextImageId(const QList<ImageEntry> &entries)
{
    using namespace std::chrono;
    // Microseconds since the epoch, the unit of the ids.
    const qint64 now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    qint64 highest = g_lastIssuedImageId;
    for (const auto &entry : entries)
        highest = std::max(highest, idValue(entry.id));
    // Example: now 1000 with a stored id 1000 gives 1001. When the highest id is already the
    // qint64 maximum, +1 would overflow, so the clock value is used as is.
    const qint64 id = highest < std::numeric_limits<qint64>::max() ? std::max(now, highest + 1) : now;
    g_lastIssuedImageId = std::max(g_lastIssuedImageId, id);
    return id;
}

qint64 nowMs()
{
    using namespace std::chrono;
    // Floor, also before 1970: duration_cast truncates toward zero.
    return floor<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

nlohmann::ordered_json ImageEntry::toMap() const
{
    // ordered_json keeps the keys in the order id, url, prompt, ts, starred in the stored text.
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["id"] = id.toStdString();
    map["url"] = url.toStdString();
    map["prompt"] = prompt.toStdString();
    map["ts"] = ts;
    map["starred"] = starred;
    return map;
}

ImageEntry ImageEntry::fromMap(const nlohmann::json &map)
{
    ImageEntry entry;
    if (!map.is_object())
        return entry;
    const auto text = [&map](const char *key) {
        const auto it = map.find(key);
        return it == map.end() ? QString() : catalogText(*it);
    };
    entry.id = text("id");
    entry.url = text("url");
    entry.prompt = text("prompt");
    const auto ts = map.find("ts");
    // An integer ts is taken only when it fits in qint64; an unsigned value above that maximum is
    // not converted, and the entry keeps ts 0.
    if (ts != map.end() && ts->is_number_integer() &&
        !(ts->is_number_unsigned() && ts->get<quint64>() > quint64(std::numeric_limits<qint64>::max())))
        entry.ts = ts->get<qint64>();
    const auto starred = map.find("starred");
    // Anything but a JSON true, including a missing member or the string "true", reads as
    // unstarred.
    entry.starred = starred != map.end() && starred->is_boolean() && starred->get<bool>();
    return entry;
}

ImageEntry ImageEntry::withStar(bool on) const
{
    ImageEntry copy = *this;
    copy.starred = on;
    return copy;
}

QString ImageCatalog::keyFor(const QString &beingId)
{
    return QStringLiteral("imgcat.") + beingId;
}

QString ImageCatalog::unreadableKeyFor(const QString &beingId)
{
    return QStringLiteral("imgcat.unreadable.") + beingId;
}

QList<ImageEntry> ImageCatalog::all(const PreferenceStorePtr &prefs, const QString &beingId)
{
    QList<ImageEntry> entries = readCatalog(prefs, beingId).entries;
    // stable_sort keeps entries with equal ts, such as several urls added in the same millisecond,
    // in their stored order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.ts < b.ts; });
    return entries;
}

QList<ImageEntry> ImageCatalog::add(const PreferenceStorePtr &prefs, const QString &beingId, const QStringList &urls,
                                    const QString &prompt)
{
    // No urls means no read and no write, so an empty turn neither touches the store nor sets
    // unreadable text aside.
    if (urls.isEmpty())
        return {};
    StoredCatalog catalog = readCatalog(prefs, beingId);
    QList<ImageEntry> added;
    for (const auto &url : urls) {
        ImageEntry entry;
        // Passing the growing list puts each new id above both the stored ids and the ones this
        // loop has already added.
        entry.id = QString::number(nextImageId(catalog.entries));
        entry.url = url;
        entry.prompt = prompt;
        entry.ts = nowMs();
        catalog.entries.append(entry);
        added.append(entry);
    }
    // Trimming runs after the adds. With more than 50 unstarred entries from this call alone, some
    // just-added entries are trimmed, yet they are still returned in added.
    trimCatalog(catalog.entries);
    writeCatalog(prefs, beingId, catalog);
    return added;
}

void ImageCatalog::remove(const PreferenceStorePtr &prefs, const QString &beingId, const QString &id)
{
    StoredCatalog catalog = readCatalog(prefs, beingId);
    // Nothing is written when no id matched, so an unreadable catalog is left as it is.
    const auto removed = catalog.entries.removeIf([&id](const auto &entry) { return entry.id == id; });
    if (removed > 0)
        writeCatalog(prefs, beingId, catalog);
}

void ImageCatalog::setStar(const PreferenceStorePtr &prefs, const QString &beingId, const QString &id, bool starred)
{
    StoredCatalog catalog = readCatalog(prefs, beingId);
    bool changed = false;
    for (auto &entry : catalog.entries) {
        // Entries already in the wanted state do not count as a change, so a request that changes
        // nothing does not rewrite the store.
        if (entry.id == id && entry.starred != starred) {
            entry = entry.withStar(starred);
            changed = true;
        }
    }
    if (changed)
        writeCatalog(prefs, beingId, catalog);
}

} // namespace orvane
