#pragma once

#include "app_lifecycle.h"
#include "background_service.h"
#include "clipboard.h"
#include "connectivity.h"
#include "image_picker.h"
#include "local_auth.h"
#include "media_player.h"
#include "notifier.h"
#include "paths.h"
#include "peer_service.h"
#include "preference_store.h"
#include "secure_store.h"
#include "share_sheet.h"
#include "speech_recognizer.h"
#include "speech_synthesizer.h"
#include "url_opener.h"
#include "wake_lock.h"

namespace orvane {

// The platform facilities, chosen once at start (desktop implementations in
// the app, in-memory fakes in tests) and handed down to whoever needs them.
// A facility a build does not provide yet stays null.
struct Platform {
    SecureStorePtr secureStore;
    PreferenceStorePtr preferences;
    LocalAuthPtr localAuth;
    ClipboardPtr clipboard;
    UrlOpenerPtr urlOpener;
    ShareSheetPtr shareSheet;
    PathsPtr paths;
    ConnectivityPtr connectivity;
    WakeLockPtr wakeLock;
    SpeechRecognizerPtr speechRecognizer;
    SpeechSynthesizerPtr speechSynthesizer;
    BackgroundServicePtr backgroundService;
    // The desktop's notification that a headless task keeps current (null
    // where the build has no notification service).
    NotifierPtr notifier;
    // The storage peer (null where the build runs none).
    PeerServicePtr peerService;
    ImagePickerPtr imagePicker;
    AppLifecyclePtr lifecycle;
    // Makes audio and video players (null where the build has none).
    MediaPlayerFactory mediaPlayers;
    // What the user should be told once about where secrets are kept, when
    // it is not the system's own keyring (empty otherwise). The login screen
    // shows it once per profile.
    QString secureStoreNotice;
};

// The secure-store notice if this profile has not shown it yet; remembers in
// the preferences that it now has. Empty when there is nothing (new) to say.
inline QString takeSecureStoreNotice(const Platform &platform)
{
    static const QString shownKey = QStringLiteral("orvane_store_notice_shown");
    if (platform.secureStoreNotice.isEmpty() || !platform.preferences ||
        platform.preferences->getBool(shownKey).value_or(false))
        return {};
    try {
        platform.preferences->setBool(shownKey, true);
    } catch (const StoreError &) {
        // Not remembered (a full disk): said again next time, which is better than never.
    }
    return platform.secureStoreNotice;
}

} // namespace orvane
