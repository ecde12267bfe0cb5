#pragma once

// What nodes answer, as the client reads it. Each answer is parsed once, at
// the edge, into plain values; nothing above the services sees JSON.
//
// Reading rules, the same for every answer:
// - unknown keys are ignored;
// - a list the client reads (`files`, `history`, `prs`…) may be absent or
//   null (empty), but anything else than a list fails the whole answer with
//   a message that names the key;
// - texts shown to people are read as their text form: absent or null is
//   "", a text is itself, any other value its compact JSON;
// - flags are true only for the JSON literal true.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orvane {

// Who last wrote a file: the being itself, or a merged change by someone.
struct FileAuthor {
    enum class Source { Unknown, Being, Merge };
    Source source = Source::Unknown;
    QString who;
};

struct FileEntry {
    QString path;
    // Whole and not negative; anything else reads as 0.
    qint64 bytes = 0;
    bool image = false;
    FileAuthor by;
};

struct ResourceEntry {
    QString summary;
};

// A grant as being_info lists it: texts only when they are texts.
struct GrantEntry {
    QString subject;
    QString capability;
    bool autoAccept = false;
};

struct BeingInfo {
    QString name;
    QString base;
    QString model;
    bool isOwner = false;
    bool isPublic = false;
    // The opening date as the node keeps it ("…T00:00:00.000Z"); "" for none.
    QString unsealAt;
    // How the user may use it, where the node says ("grantee" for a being
    // shared with them); "" when it does not.
    QString role;
    QList<FileEntry> files;
    QList<ResourceEntry> resources;
    QList<GrantEntry> grants;

    static BeingInfo fromJson(const nlohmann::ordered_json &answer);
};

// One earlier exchange of a wake answer: what the user said, what the being said.
struct HistoryTurn {
    QString you;
    QString being;
};

struct WakeAnswer {
    QList<HistoryTurn> history;

    static WakeAnswer fromJson(const nlohmann::ordered_json &answer);
};

struct VersionEntry {
    // Only a whole number can be locked or forked from.
    std::optional<qint64> version;
    QString message;
    QString ts;
    bool locked = false;

    // The calendar part of `ts` (before "T").
    QString date() const;
    static QList<VersionEntry> listFrom(const nlohmann::ordered_json &answer);
};

struct Proposal {
    QString id;
    QString authorName;
    QString message;
    QString summary;

    static QList<Proposal> listFrom(const nlohmann::ordered_json &answer);
};

// One change a proposal carries: a file written (text) or deleted.
struct FileChange {
    QString path;
    QString content;
    bool remove = false;
};

// What the node did with a proposal: kept open for the owner, or merged at
// once (a grant that accepts changes automatically) as a version.
struct ProposalReceipt {
    QString id;
    std::optional<QString> mergedVersion;

    static ProposalReceipt fromJson(const nlohmann::ordered_json &answer);
};

struct FileContent {
    QString content;
    // "utf8" (the text itself, also when the node names none) or "b64".
    QString encoding = QStringLiteral("utf8");

    bool isText() const { return encoding == QLatin1String("utf8"); }
    static FileContent fromJson(const nlohmann::ordered_json &answer);
};

// What the node kept of a page it fetched, as text forms for the toast.
struct FetchedResource {
    QString title;
    QString bytes;
    QString version;

    static FetchedResource fromJson(const nlohmann::ordered_json &answer);
};

// A merge: merged as a version, or refused with the conflicting paths.
struct MergeOutcome {
    std::optional<QString> version;
    QStringList conflicts;

    bool merged() const { return version.has_value(); }
    static MergeOutcome fromJson(const nlohmann::ordered_json &answer);
};

// A public being's record as /public/{id} gives it: its base text and how
// much it remembers.
struct PublicState {
    QString base;
    qsizetype kept = 0;
};

// A text member read by the text-form rule above.
QString textFormOf(const nlohmann::ordered_json &object, const char *key);

} // namespace orvane
