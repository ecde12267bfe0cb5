/*
 * Reads and writes the map opt-in switch and label through the given preference store; no call
 * ever suspends, the tasks only give callers an awaitable form.
 */
#include "map_optin.h"

namespace orvane {

QCoro::Task<bool> MapOptIn::enabled(PreferenceStorePtr prefs)
{
    co_return prefs->getBool(enabledKey).value_or(false);
}

QCoro::Task<> MapOptIn::setEnabled(PreferenceStorePtr prefs, bool value)
{
    prefs->setBool(enabledKey, value);
    co_return;
}

QCoro::Task<std::optional<QString>> MapOptIn::label(PreferenceStorePtr prefs)
{
    co_return prefs->getString(labelKey);
}

QCoro::Task<> MapOptIn::setLabel(PreferenceStorePtr prefs, QString text)
{
    prefs->setString(labelKey, text.trimmed());
    co_return;
}

} // namespace orvane
