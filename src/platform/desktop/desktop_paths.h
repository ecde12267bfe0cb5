#pragma once

#include "platform/paths.h"
#include "profile.h"

namespace orvane {

// The documents directory lives in the profile; the temporary directory is
// under the user's runtime directory (or the system's temporary location),
// one per profile, and only used when it is private: a real directory (not a
// link) of this user with mode 0700. tempDir() throws StateError otherwise.
class DesktopPaths : public Paths {
public:
    explicit DesktopPaths(const Profile &profile);

    QString documentsDir() const override;
    QString tempDir() const override;

private:
    QString m_documents;
    QString m_temp;
};

} // namespace orvane
