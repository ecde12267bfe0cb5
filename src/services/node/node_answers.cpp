/*
 * Turns parsed node answers into the plain structs declared in node_answers.h. Each fromJson or
 * listFrom reads its members through a few shared helpers: listOf resolves a list member,
 * textFormOf and compact give the text form of any value, sizeOf clamps byte counts, and authorOf
 * reads the "by" object. Lists differ in how they treat an entry that is not an object. Being info
 * skips such files and resources but keeps a blank grant, a wake skips such rows, and the version
 * and proposal lists fail the whole answer through notAnObject.
 */
#include "node_answers.h"

#include "json_answer.h"
#include "json_intake.h"
#include "services/errors.h"

#include <nlohmann/json.hpp>

namespace orvane {

using nlohmann::ordered_json;

namespace {

// One line of JSON with no indentation and non-ASCII kept as is; invalid UTF-8 is replaced instead
// of throwing, so a text form never fails. A version of 12 reads as "12".
QString compact(const ordered_json &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// The list under `key`: absent or null is empty; anything else than a list
// fails the answer, naming the key.
const ordered_json *listOf(const ordered_json &answer, const char *key)
{
    // Static, so the returned pointer stays valid after the call; an answer that is not an object
    // reads as having every list empty rather than failing.
    static const ordered_json empty = ordered_json::array();
    if (!answer.is_object())
        return &empty;
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        return &empty;
    if (!it->is_array())
        throw OrvaneError(OrvaneError::Kind::Type,
                          QStringLiteral("%1 is malformed: `%2` must be a list, but is %3")
                              .arg(kNodeAnswer, QString::fromUtf8(key), QString::fromUtf8(it->type_name())));
    return &*it;
}

OrvaneError notAnObject(const char *key, const ordered_json &entry)
{
    return OrvaneError(OrvaneError::Kind::Type,
                       QStringLiteral("%1 is malformed: every entry of `%2` must be an object, but one is %3")
                           .arg(kNodeAnswer, QString::fromUtf8(key), QString::fromUtf8(entry.type_name())));
}

// Example: 1.5 gives 1, -3 gives 0, and an unsigned above 2^53 or a double of 9e15 or more gives
// 0, matching "whole and not negative" in the header.
qint64 sizeOf(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() <= std::uint64_t(1) << 53 ? qint64(it->get<std::uint64_t>()) : 0;
    if (it->is_number_integer())
        return std::max<qint64>(0, it->get<qint64>());
    const double value = it->get<double>();
    return value > 0 && value < 9e15 ? qint64(value) : 0;
}

// "who" is read only for a merge; any other or missing src leaves Source::Unknown with an empty
// who.
FileAuthor authorOf(const ordered_json &file)
{
    FileAuthor author;
    const auto it = file.find("by");
    if (it == file.end() || !it->is_object())
        return author;
    const QString src = textFormOf(*it, "src");
    if (src == QLatin1String("being")) {
        author.source = FileAuthor::Source::Being;
    } else if (src == QLatin1String("merge")) {
        author.source = FileAuthor::Source::Merge;
        author.who = textFormOf(*it, "who");
    }
    return author;
}

} // namespace

// Example: "a.txt" gives a.txt, 1024 gives "1024", true gives "true", and an absent or null
// member, or a non-object `object`, gives "".
QString textFormOf(const ordered_json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string()) {
        const auto &s = it->get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return compact(*it);
}

// Top-level texts use textMember, so a non-text name reads as ""; file paths and summaries use the
// text form instead.
BeingInfo BeingInfo::fromJson(const ordered_json &answer)
{
    BeingInfo info;
    info.name = textMember(answer, "name");
    info.base = textMember(answer, "base");
    info.model = textMember(answer, "model");
    info.isOwner = flagOf(answer, "is_owner");
    info.isPublic = flagOf(answer, "is_public");
    info.unsealAt = textMember(answer, "unseal_at");
    info.role = textMember(answer, "role");
    // Files that are not objects are dropped, so `files` can be shorter than the node's list.
    for (const auto &file : *listOf(answer, "files")) {
        if (!file.is_object())
            continue;
        FileEntry entry;
        entry.path = textFormOf(file, "path");
        entry.bytes = sizeOf(file, "bytes");
        entry.image = flagOf(file, "image");
        entry.by = authorOf(file);
        info.files.append(std::move(entry));
    }
    for (const auto &resource : *listOf(answer, "resources")) {
        if (resource.is_object())
            info.resources.append(ResourceEntry{textFormOf(resource, "summary")});
    }
    // Every entry keeps its place in the list, even one that is not an
    // object: the owner sees that the node lists something there.
    for (const auto &grant : *listOf(answer, "grants")) {
        if (grant.is_object())
            info.grants.append(GrantEntry{textMember(grant, "subject"), textMember(grant, "capability"),
                                          flagOf(grant, "auto_accept")});
        else
            info.grants.append(GrantEntry{});
    }
    return info;
}

WakeAnswer WakeAnswer::fromJson(const ordered_json &answer)
{
    WakeAnswer wake;
    // The reserve counts every row, including the non-object rows skipped below.
    const ordered_json &rows = *listOf(answer, "history");
    wake.history.reserve(qsizetype(rows.size()));
    for (const auto &row : rows) {
        // A row that is not an object has nothing to say.
        if (row.is_object())
            wake.history.append(HistoryTurn{textFormOf(row, "u"), textFormOf(row, "b")});
    }
    return wake;
}

QString VersionEntry::date() const
{
    // The part before the first "T"; a ts without "T" comes back whole.
    return ts.section(QLatin1Char('T'), 0, 0);
}

QList<VersionEntry> VersionEntry::listFrom(const ordered_json &answer)
{
    QList<VersionEntry> out;
    for (const auto &entry : *listOf(answer, "history")) {
        if (!entry.is_object())
            throw notAnObject("history", entry);
        VersionEntry version;
        // Only an integer that fits qint64 is taken; 3.5, a text, or an unsigned above INT64_MAX
        // leave `version` empty.
        if (const auto it = entry.find("version"); it != entry.end() && it->is_number_integer() &&
                                                   !(it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX))
            version.version = it->get<qint64>();
        version.message = textMember(entry, "message");
        version.ts = textMember(entry, "ts");
        version.locked = flagOf(entry, "locked");
        out.append(std::move(version));
    }
    return out;
}

QList<Proposal> Proposal::listFrom(const ordered_json &answer)
{
    QList<Proposal> out;
    for (const auto &entry : *listOf(answer, "prs")) {
        if (!entry.is_object())
            throw notAnObject("prs", entry);
        out.append(Proposal{textFormOf(entry, "id"), textFormOf(entry, "author_name"), textFormOf(entry, "message"),
                            textFormOf(entry, "summary")});
    }
    return out;
}

ProposalReceipt ProposalReceipt::fromJson(const ordered_json &answer)
{
    ProposalReceipt receipt;
    receipt.id = textFormOf(answer, "pr_id");
    const auto version = answer.find("version");
    // Status is read as a text form, so only the text "merged" together with a numeric version
    // sets mergedVersion; otherwise the proposal is taken as still open.
    if (textFormOf(answer, "status") == QLatin1String("merged") && version != answer.end() && version->is_number())
        receipt.mergedVersion = compact(*version);
    return receipt;
}

FileContent FileContent::fromJson(const ordered_json &answer)
{
    FileContent file;
    file.content = textFormOf(answer, "content");
    const auto it = answer.find("enc");
    // Absent or null `enc` keeps the "utf8" default; any other text, not only "b64", is stored and
    // makes isText false.
    if (it != answer.end() && !it->is_null()) {
        if (!it->is_string())
            throw OrvaneError(OrvaneError::Kind::Type,
                              QStringLiteral("%1 is malformed: `enc` must be a text, but is %2")
                                  .arg(kNodeAnswer, QString::fromUtf8(it->type_name())));
        file.encoding = QString::fromStdString(it->get<std::string>());
    }
    return file;
}

FetchedResource FetchedResource::fromJson(const ordered_json &answer)
{
    // Every member is kept as its text form for display, so a byte count of 2048 becomes "2048".
    return FetchedResource{textFormOf(answer, "title"), textFormOf(answer, "bytes"), textFormOf(answer, "version")};
}

MergeOutcome MergeOutcome::fromJson(const ordered_json &answer)
{
    MergeOutcome outcome;
    // A numeric version means merged, and any conflicts are then ignored; a version of another
    // type falls through to the conflicts.
    if (const auto version = answer.find("version"); version != answer.end() && version->is_number()) {
        outcome.version = compact(*version);
        return outcome;
    }
    for (const auto &entry : *listOf(answer, "conflicts"))
        outcome.conflicts << (entry.is_string() ? QString::fromStdString(entry.get<std::string>()) : compact(entry));
    return outcome;
}

} // namespace orvane
