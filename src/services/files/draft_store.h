#pragma once

#include "platform/preference_store.h"

#include <QList>
#include <QPair>
#include <QString>

namespace orvane {

// Texts the user writes for a being and keeps on this device only, until
// they are promoted into real files of the being. One preference entry per
// being ("drafts.{beingId}") holds a JSON object of name to text, in the
// order the drafts were first saved. Nothing of it is ever sent anywhere.
//
// Every call is synchronous on the caller's thread, so each read-modify-write
// is one step that no other change can interleave with.
class DraftStore {
public:
    using Drafts = QList<QPair<QString, QString>>; // name, text; in insertion order

    struct Read {
        Drafts drafts;
        // The entry exists but holds something that is not a JSON object: it
        // reads as no drafts, and the next change sets the old value aside
        // before writing (see asideKey).
        bool unreadable = false;
    };

    static QString keyFor(const QString &beingId);
    // Where an unreadable entry is copied, once, before it is overwritten.
    static QString asideKey(const QString &beingId);

    static Read all(const PreferenceStore &store, const QString &beingId);
    // Sets `name` to `text` (replacing a draft of that name, keeping its
    // place). True when an unreadable old value was set aside first.
    static bool put(PreferenceStore &store, const QString &beingId, const QString &name, const QString &text);
    // Removes `name` if present; an empty object "{}" remains when none is
    // left. True when an unreadable old value was set aside first.
    static bool remove(PreferenceStore &store, const QString &beingId, const QString &name);

    // Whether a draft of that name exists.
    static bool contains(const Drafts &drafts, const QString &name);
    static QString textOf(const Drafts &drafts, const QString &name);
};

} // namespace orvane
