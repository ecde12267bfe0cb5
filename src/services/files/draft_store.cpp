/*
 * Reads and rewrites one preference entry per being that holds a JSON object of draft name to
 * text. Every change first goes through storedObject, which parses the entry and flags it
 * unreadable when it is not a JSON object. setAsideIfUnreadable then copies the old raw value to
 * the aside key once, and write replaces the whole entry. all turns the object into an ordered
 * list of name/text pairs, which contains and textOf search by name.
 */
#include "draft_store.h"
#include "services/node/json_intake.h"

#include <nlohmann/json.hpp>

namespace orvane {

using nlohmann::ordered_json;

namespace {

QString textOfMember(const ordered_json &value)
{
    // Members that are not strings are shown as their compact JSON text instead of failing, so 3
    // reads as "3"; invalid UTF-8 is replaced rather than thrown on.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// The stored object, or nothing when the entry holds something else.
ordered_json storedObject(const PreferenceStore &store, const QString &beingId, bool *unreadable)
{
    *unreadable = false;
    const QString key = DraftStore::keyFor(beingId);
    const std::optional<QString> raw = store.getString(key);
    if (!raw) {
        // Present under another type: nothing this store wrote.
        *unreadable = store.contains(key);
        return ordered_json::object();
    }
    // A blank or whitespace-only entry counts as no drafts, not as unreadable, so nothing is set
    // aside for it.
    if (raw->trimmed().isEmpty())
        return ordered_json::object();
    // A parse failure and a valid non-object, such as an array or a number, are both unreadable.
    std::optional<ordered_json> read = tryParseOutsideJson(raw->toStdString());
    if (!read || !read->is_object()) {
        *unreadable = true;
        return ordered_json::object();
    }
    return std::move(*read);
}

// Before an unreadable entry is overwritten, keep a copy of it (once: an
// earlier copy is the older, likelier-to-matter value).
bool setAsideIfUnreadable(PreferenceStore &store, const QString &beingId, bool unreadable)
{
    if (!unreadable)
        return false;
    const QString aside = DraftStore::asideKey(beingId);
    if (!store.contains(aside)) {
        // When the entry held another type, getString gives nothing and the aside copy is empty
        // text.
        const std::optional<QString> raw = store.getString(DraftStore::keyFor(beingId));
        store.setString(aside, raw.value_or(QString()));
    }
    return true;
}

void write(PreferenceStore &store, const QString &beingId, const ordered_json &object)
{
    store.setString(DraftStore::keyFor(beingId),
                    QString::fromStdString(object.dump(-1, ' ', false, ordered_json::error_handler_t::replace)));
}

} // namespace

QString DraftStore::keyFor(const QString &beingId)
{
    return QStringLiteral("drafts.") + beingId;
}

QString DraftStore::asideKey(const QString &beingId)
{
    return QStringLiteral("drafts_unreadable.") + beingId;
}

DraftStore::Read DraftStore::all(const PreferenceStore &store, const QString &beingId)
{
    Read out;
    const ordered_json object = storedObject(store, beingId, &out.unreadable);
    for (const auto &[name, value] : object.items())
        out.drafts.append({QString::fromStdString(name), textOfMember(value)});
    return out;
}

bool DraftStore::put(PreferenceStore &store, const QString &beingId, const QString &name, const QString &text)
{
    bool unreadable = false;
    ordered_json object = storedObject(store, beingId, &unreadable);
    const bool setAside = setAsideIfUnreadable(store, beingId, unreadable);
    // Assigning to an existing key keeps its place in the ordered_json, so a replaced draft stays
    // where it was first saved.
    object[name.toStdString()] = text.toStdString();
    write(store, beingId, object);
    return setAside;
}

bool DraftStore::remove(PreferenceStore &store, const QString &beingId, const QString &name)
{
    bool unreadable = false;
    ordered_json object = storedObject(store, beingId, &unreadable);
    const bool setAside = setAsideIfUnreadable(store, beingId, unreadable);
    // Erasing an absent name changes nothing, yet the object is still written back, so an
    // unreadable entry becomes {} once it has been set aside.
    object.erase(name.toStdString());
    write(store, beingId, object);
    return setAside;
}

bool DraftStore::contains(const Drafts &drafts, const QString &name)
{
    // Linear scan: the first match wins.
    for (const auto &draft : drafts)
        if (draft.first == name)
            return true;
    return false;
}

QString DraftStore::textOf(const Drafts &drafts, const QString &name)
{
    // An absent name gives empty text, the same as an empty draft.
    for (const auto &draft : drafts)
        if (draft.first == name)
            return draft.second;
    return {};
}

} // namespace orvane
