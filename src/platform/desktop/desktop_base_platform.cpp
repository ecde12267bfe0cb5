/*
 * Assembles the headless Platform. Each facility is built synchronously, with build options
 * choosing polkit or the stub for local authentication, the D-Bus or remembering-only wake lock,
 * and whether a notifier exists. Only then is the secure store awaited. The file-store notice is
 * set only when the awaited store is a FileSecureStore, found with a dynamic_cast.
 */
#include "desktop_base_platform.h"

#include "desktop_local_auth.h"
#include "desktop_paths.h"
#include "desktop_secure_store.h"
#include "desktop_wake_lock.h"
#include "file_secure_store.h"
#include "qt_connectivity.h"
#include "settings_preference_store.h"

#ifdef ORVANE_DBUS_NOTIFIER
#include "dbus_notifier.h"
#endif
#ifdef ORVANE_DBUS_WAKE_LOCK
#include "dbus_wake_lock.h"
#endif
#ifdef ORVANE_POLKIT_LOCAL_AUTH
#include "polkit_local_auth.h"
#endif

namespace orvane {

QCoro::Task<Platform> makeDesktopBasePlatform(Profile profile, std::chrono::milliseconds keyringDeadline,
                                              KeyringCheck check)
{
    // The profile directory must exist before the preference file and the secure store are placed
    // in it.
    profile.ensureExists();
    Platform p;
    p.preferences = std::make_shared<SettingsPreferenceStore>(
        profile.filePath(QString::fromLatin1(SettingsPreferenceStore::FileName)));
#ifdef ORVANE_POLKIT_LOCAL_AUTH
    p.localAuth = std::make_shared<PolkitLocalAuth>();
#else
    p.localAuth = std::make_shared<DesktopLocalAuth>();
#endif
    p.paths = std::make_shared<DesktopPaths>(profile);
    p.connectivity = std::make_shared<QtConnectivity>();
#ifdef ORVANE_DBUS_WAKE_LOCK
    p.wakeLock = std::make_shared<DBusWakeLock>();
#else
    p.wakeLock = std::make_shared<DesktopWakeLock>();
#endif
#ifdef ORVANE_DBUS_NOTIFIER
    p.notifier = std::make_shared<DBusNotifier>();
#endif
    auto store = makeDesktopSecureStore(profile, keyringDeadline, check);
    p.secureStore = co_await store;
    if (dynamic_cast<FileSecureStore *>(p.secureStore.get()))
        p.secureStoreNotice = fileStoreNotice();
    co_return p;
}

} // namespace orvane
