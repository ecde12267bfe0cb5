#include "desktop_platform.h"

#include "desktop_local_auth.h"
#include "desktop_paths.h"
#include "desktop_secure_store.h"
#include "desktop_share_sheet.h"
#include "desktop_url_opener.h"
#include "desktop_wake_lock.h"
#include "file_secure_store.h"
#include "qt_app_lifecycle.h"
#include "qt_clipboard.h"
#include "qt_connectivity.h"
#include "qt_media_player.h"
#include "services/private_files.h"
#include "settings_preference_store.h"

#include <exception>

namespace orvane {

QCoro::Task<Platform> makeDesktopPlatform(Profile profile, std::chrono::milliseconds keyringDeadline)
{
    profile.ensureExists();
    Platform p;
    p.preferences = std::make_shared<SettingsPreferenceStore>(
        profile.filePath(QString::fromLatin1(SettingsPreferenceStore::FileName)));
    p.localAuth = std::make_shared<DesktopLocalAuth>();
    auto clipboard = std::make_shared<QtClipboard>();
    p.clipboard = clipboard;
    p.urlOpener = std::make_shared<DesktopUrlOpener>();
    p.shareSheet = std::make_shared<DesktopShareSheet>(clipboard);
    p.paths = std::make_shared<DesktopPaths>(profile);
    // Media copies that a crashed run could not delete go now; a temporary
    // directory that is not private is left alone here and refused when a
    // player needs it.
    try {
        removeStaleMediaFiles(p.paths->tempDir());
    } catch (const std::exception &) {
    }
    p.mediaPlayers = [] { return std::make_shared<QtMediaPlayer>(); };
    p.connectivity = std::make_shared<QtConnectivity>();
    p.wakeLock = std::make_shared<DesktopWakeLock>();
    p.lifecycle = std::make_shared<QtAppLifecycle>();
    auto store = makeDesktopSecureStore(profile, keyringDeadline);
    p.secureStore = co_await store;
    if (dynamic_cast<FileSecureStore *>(p.secureStore.get()))
        p.secureStoreNotice = fileStoreNotice();
    co_return p;
}

} // namespace orvane
