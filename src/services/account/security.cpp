/*
 * Implements the app lock over three injected services: the preference store keeps the on/off
 * flag, the secure store keeps the password stash under keys::bioPassword, and local
 * authentication runs the prompts. Saving and clearing the stash show no prompt. prove and
 * readPwAfterBio ask local authentication first and turn every exception into a negative answer.
 * readPwUnauthForIsolate reads the stash with no prompt and lets any store failure reach its
 * caller.
 */
#include "security.h"

#include "orvane_identity.h"

namespace orvane {

Security::Security(SecureStorePtr secureStore, PreferenceStorePtr preferences, LocalAuthPtr localAuth)
    : m_secure(std::move(secureStore)), m_prefs(std::move(preferences)), m_auth(std::move(localAuth))
{
}

QCoro::Task<bool> Security::bioLock()
{
    // A flag that was never set reads as off.
    co_return m_prefs->getBool(keys::bioLock).value_or(false);
}

QCoro::Task<> Security::setBioLock(bool on)
{
    m_prefs->setBool(keys::bioLock, on);
    co_return;
}

QCoro::Task<bool> Security::hasBioStash()
{
    const bool present = co_await m_secure->contains(keys::bioPassword);
    co_return present;
}

QCoro::Task<> Security::savePwBioGated(QString password)
{
    co_await m_secure->write(keys::bioPassword, password);
}

QCoro::Task<> Security::clearPwBioGated()
{
    co_await m_secure->remove(keys::bioPassword);
}

QCoro::Task<bool> Security::prove(QString reason)
{
    auto auth = m_auth;
    try {
        // A device without local authentication has nothing to prove with, so the action goes
        // ahead; readPwAfterBio answers nothing in the same case.
        if (!(co_await auth->isSupported()))
            co_return true;
        LocalAuth::Options options; // device credentials accepted, sticky, platform dialogs allowed
        const auto outcome = co_await auth->authenticate(std::move(reason), options);
        co_return outcome == LocalAuth::Outcome::Passed;
    } catch (...) {
        // An exception from the support check or from the prompt counts as not proven.
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> Security::readPwAfterBio()
{
    auto auth = m_auth;
    auto secure = m_secure;
    try {
        // Without local authentication the prompt that guards the stash cannot run, so the stash
        // is not released.
        if (!(co_await auth->isSupported()))
            co_return std::nullopt;
        const auto outcome = co_await auth->authenticate(unlockReason, LocalAuth::Options{});
        if (outcome != LocalAuth::Outcome::Passed)
            co_return std::nullopt;
        // The stash is read only after a Passed outcome; a cancelled or failed prompt never
        // touches the secure store.
        auto stored = co_await secure->read(keys::bioPassword);
        co_return stored;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> Security::readPwUnauthForIsolate(SecureStorePtr secureStore)
{
    // There is no prompt and no try here, so a store failure reaches the caller.
    auto stored = co_await secureStore->read(keys::bioPassword);
    co_return stored;
}

} // namespace orvane
