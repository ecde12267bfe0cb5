#pragma once

#include "platform/preference_store.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace orvane {

// One generated image that appeared in a conversation with a being.
struct ImageEntry {
    QString id; // creation time, decimal microseconds since the epoch; unique per being
    QString url;
    QString prompt; // the user's words that brought the image
    qint64 ts = 0;  // creation time, milliseconds since the epoch
    bool starred = false;

    nlohmann::ordered_json toMap() const; // keys id, url, prompt, ts, starred
    static ImageEntry fromMap(const nlohmann::json &map);
    ImageEntry withStar(bool on) const;
    bool operator==(const ImageEntry &) const = default;
};

// The device's catalog of a being's images, under "imgcat." + being id in the
// preference store (a JSON array, oldest first). It keeps the 50 newest
// unstarred images and every starred one. Synchronous: every
// read-modify-write is one critical section on the UI thread, so a spoken and
// a typed turn that catalogue at once cannot lose each other's additions.
class ImageCatalog {
public:
    static constexpr int kKeepUnstarred = 50;

    static QString keyFor(const QString &beingId);
    // Where unreadable catalog text is kept before it is overwritten.
    static QString unreadableKeyFor(const QString &beingId);

    // Sorted by ts ascending; never throws.
    static QList<ImageEntry> all(const PreferenceStorePtr &prefs, const QString &beingId);
    // Adds one entry per url in order, trims, and stores once (the adds of one
    // turn are one write). Returns the new entries. May throw StoreError.
    static QList<ImageEntry> add(const PreferenceStorePtr &prefs, const QString &beingId, const QStringList &urls,
                                 const QString &prompt);
    // Drops every entry with that id. May throw StoreError.
    static void remove(const PreferenceStorePtr &prefs, const QString &beingId, const QString &id);
    // May throw StoreError.
    static void setStar(const PreferenceStorePtr &prefs, const QString &beingId, const QString &id, bool starred);
};

} // namespace orvane
