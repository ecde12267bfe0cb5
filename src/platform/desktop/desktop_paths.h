#pragma once

#include "platform/paths.h"
#include "profile.h"

namespace orvane {

// The documents directory lives in the profile; the temporary directory is
// under the system's temporary location, one per profile, owner-only.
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
