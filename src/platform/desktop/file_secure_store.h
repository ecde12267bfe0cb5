#pragma once

#include "platform/secure_store.h"

#include <QJsonObject>
#include <QSet>

namespace orvane {

// The stand-in secure store for a machine where no keyring answers (a
// headless box without D-Bus or Secret Service): one JSON file, readable by
// the owner only, replaced atomically on every write. It holds only what is
// safe at rest without encryption — the sealed seed bundle, the nickname,
// flags — and refuses the secrets that would sit there in the clear (the
// app-lock password, the brain configuration with the provider key, a raw
// unsealed seed) with a StoreError that the screens show.
class FileSecureStore : public SecureStore {
public:
    static constexpr const char *FileName = "secure_store.json";

    // path: the file; its directory is created owner-only when missing.
    explicit FileSecureStore(QString path);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QString path() const { return m_path; }

    // The message of the refusal; the same for every refused key.
    static QString refusalMessage();
    // Whether this store would refuse to keep value under key.
    static bool refuses(const QString &key, const QString &value);

private:
    // Read from disk on every call: another process of the same profile (the
    // background peer) may have written in between.
    QJsonObject load() const;
    void save(const QJsonObject &entries) const;

    QString m_path;
};

} // namespace orvane
