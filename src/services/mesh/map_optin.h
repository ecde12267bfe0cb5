#pragma once

#include "platform/preference_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

// Whether the user's peer may appear as a pin on the public network map, and
// under which label. The peer sends a pin only when the switch is on and the
// label, trimmed, is not empty.
class MapOptIn {
public:
    static inline const QString enabledKey = QStringLiteral("orvane_map_optin_enabled");
    static inline const QString labelKey = QStringLiteral("orvane_map_optin_label");

    // False when missing.
    static QCoro::Task<bool> enabled(PreferenceStorePtr prefs);
    static QCoro::Task<> setEnabled(PreferenceStorePtr prefs, bool value);
    // Nothing when missing.
    static QCoro::Task<std::optional<QString>> label(PreferenceStorePtr prefs);
    // Stores the label trimmed (spaces only store the empty text).
    static QCoro::Task<> setLabel(PreferenceStorePtr prefs, QString text);
};

} // namespace orvane
