#pragma once

#include <QString>

namespace orvane {

// One user profile on this machine: the directory that holds everything the
// app keeps per profile (preferences, the fallback secret file, documents)
// and the keyring scope of its secrets. Two profiles never share either, so
// two accounts can live side by side and tests never touch the user's own.
class Profile {
public:
    // The user's default profile under the platform's application data
    // location (application name "orvane").
    static Profile defaultProfile();
    // A profile in the given directory (the --profile option). The path is
    // made absolute and canonical, so "a/../b" and "b" are the same profile.
    static Profile at(const QString &dir);

    // Creates the directory and its missing parents, each owner-only (0700),
    // when it is missing; an existing directory keeps its permissions.
    // Throws StoreError when it cannot be created or is not a directory.
    void ensureExists() const;

    QString dir() const { return m_dir; }
    bool isDefault() const { return m_default; }
    // The keyring service name under which this profile's secrets live.
    QString keychainService() const;
    // A short stable tag of the profile, for names outside its directory
    // (its temporary directory).
    QString tag() const;
    QString filePath(const QString &name) const;

private:
    Profile(QString dir, bool isDefault) : m_dir(std::move(dir)), m_default(isDefault) {}

    QString m_dir;
    bool m_default = false;
};

} // namespace orvane
