#pragma once

#include "../secure_store.h"

#include <QHash>
#include <QObject>
#include <QSet>

namespace orvane {

// Holds the store's reads while closed, as a keyring that does not answer.
class StoreGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void close() { m_open = false; }
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();

private:
    bool m_open = true;
};

// In-memory secure store for tests, with switches that make it fail the way
// a real keyring can.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Direct access for test set-up and inspection (no failure switches).
    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    QSet<QString> refusedKeys; // writes to these fail like a store that will not keep them
    int writeCount = 0;

    // The failures above as a keyring's: this trouble, message and detail.
    StoreTrouble trouble = StoreTrouble::Other;
    QString troubleMessage;
    QString troubleDetail;
    // A keyring that was restarted: every call fails with ConnectionLost
    // until reconnect().
    bool connectionLost = false;
    int reconnects = 0;
    // Whether the own file is offered, and whether it was chosen (from then
    // on no failure switch and no gate applies).
    bool offersFile = false;
    bool ownFile = false;
    QHash<QString, QString> fileValues; // what the own file holds

    // Keys kept sealed under the account, as the app's own file keeps them
    // where no keyring answers: writing or reading them waits for the
    // account's store key (accountKey, set at every unlock).
    QSet<QString> sealedKeys;
    vault::SecretBytes accountKey;

    StoreGate gate;

    QCoro::Task<> reconnect() override;
    bool offersOwnFile() const override { return offersFile && !ownFile; }
    QCoro::Task<> useOwnFile() override;
    bool needsAccountKey(const QString &key) const override { return sealedKeys.contains(key) && accountKey.empty(); }
    void setAccountKey(const vault::SecretBytes &key) override { accountKey = key; }

private:
    QHash<QString, QString> &active() { return ownFile ? fileValues : values; }
    void failIfLost() const;
    [[noreturn]] void fail(const QString &plain) const;
};

} // namespace orvane
