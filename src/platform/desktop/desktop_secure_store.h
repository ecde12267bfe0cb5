#pragma once

#include "file_secure_store.h"
#include "keychain_secure_store.h"
#include "platform/secure_store.h"
#include "profile.h"

#include <chrono>

namespace orvane {

// How the operating system's keyring answered the probe.
enum class KeyringAnswer {
    Answered,  // a read that ended in "found" or "not found": the keyring works
    NoService, // there is no keyring on this machine (no Secret Service on the bus, no backend)
    Refused,   // a keyring exists but said no (the unlock prompt was dismissed, access denied, …)
    NoAnswer,  // a keyring exists but did not answer within the deadline
};

// What to do about it. Only a machine without any keyring gets the file
// store: a keyring that exists but is slow, locked or refuses must not send
// this run to a second store, where sign-up would write a second identity
// next to the one in the keyring.
enum class StoreChoice { Keyring, File, Fail };
StoreChoice chooseSecureStore(KeyringAnswer answer);

// The notice for the user when the file store was chosen.
QString fileStoreNotice();

// The keyring of a profile that can hand over to the app's own encrypted file
// when the user chooses it (after the keyring failed or kept them waiting).
// The choice is kept: the file then exists in the profile, and the next start
// opens it rather than the keyring.
class DesktopSecureStore : public SecureStore {
public:
    DesktopSecureStore(QString service, QString filePath);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> reconnect() override;
    bool offersOwnFile() const override { return !m_file; }
    QCoro::Task<> useOwnFile() override;
    // The keyring keeps every secret itself; the own file, once chosen,
    // needs the account's store key for some.
    bool needsAccountKey(const QString &key) const override { return m_file && m_file->needsAccountKey(key); }
    void setAccountKey(const vault::SecretBytes &key) override;

    bool usesOwnFile() const { return m_file != nullptr; }

private:
    KeychainSecureStore m_keyring;
    QString m_filePath;
    std::shared_ptr<FileSecureStore> m_file;
    // Kept for the own file chosen later in the same session.
    vault::SecretBytes m_accountKey;
};

// How the keyring is checked before the store is handed out.
enum class KeyringCheck {
    // A probe read, waited for up to the deadline (headless programs, which
    // cannot ask the user anything).
    Probe,
    // Only whether a keyring service exists (the bus daemon answers at
    // once); the first real read tells the rest, and the screen that makes
    // it shows the wait and the choices.
    AtFirstUse,
};

// Asks the keyring for a probe entry under the given service. The read may
// show the keyring's unlock prompt, so the deadline is for a user at a
// prompt, not for a machine.
QCoro::Task<KeyringAnswer> probeKeyring(QString service, std::chrono::milliseconds deadline);

// The secure store of a profile: the keyring when it answers, the file store
// in the profile directory (which refuses secrets in the clear) when there is
// no keyring at all or the user chose the file before. With Probe, throws
// StoreError when a keyring exists but refuses or does not answer within
// `deadline`; with AtFirstUse the keyring comes as a DesktopSecureStore.
// Never blocks the event loop.
QCoro::Task<SecureStorePtr> makeDesktopSecureStore(Profile profile,
                                                   std::chrono::milliseconds deadline = std::chrono::minutes(5),
                                                   KeyringCheck check = KeyringCheck::Probe);

} // namespace orvane
