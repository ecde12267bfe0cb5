#pragma once

#include "../platform.h"
#include "fakes.h"
#include "memory_preference_store.h"
#include "memory_secure_store.h"
#include "speech_fakes.h"

namespace orvane {

// A Platform made of in-memory fakes, with typed handles to each fake so a
// test can set it up and look inside.
struct MemoryPlatform {
    std::shared_ptr<MemorySecureStore> secureStore = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<FakeLocalAuth> localAuth = std::make_shared<FakeLocalAuth>();
    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeShareSheet> shareSheet = std::make_shared<FakeShareSheet>();
    std::shared_ptr<TempPaths> paths = std::make_shared<TempPaths>();
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::shared_ptr<MemoryWakeLock> wakeLock = std::make_shared<MemoryWakeLock>();
    std::shared_ptr<FakeAppLifecycle> lifecycle = std::make_shared<FakeAppLifecycle>();
    std::shared_ptr<FakePeerService> peerService = std::make_shared<FakePeerService>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<FakeSpeechRecognizer> speechRecognizer = std::make_shared<FakeSpeechRecognizer>();
    std::shared_ptr<FakeSpeechSynthesizer> speechSynthesizer = std::make_shared<FakeSpeechSynthesizer>();
    // Every player made through the platform, in order (shared with the
    // platforms handed out, so a copy made before a player exists sees it).
    std::shared_ptr<QList<std::shared_ptr<FakeMediaPlayer>>> mediaPlayers =
        std::make_shared<QList<std::shared_ptr<FakeMediaPlayer>>>();

    Platform platform() const
    {
        Platform p;
        p.secureStore = secureStore;
        p.preferences = preferences;
        p.localAuth = localAuth;
        p.clipboard = clipboard;
        p.urlOpener = urlOpener;
        p.shareSheet = shareSheet;
        p.paths = paths;
        p.connectivity = connectivity;
        p.wakeLock = wakeLock;
        p.lifecycle = lifecycle;
        p.peerService = peerService;
        p.notifier = notifier;
        p.speechRecognizer = speechRecognizer;
        p.speechSynthesizer = speechSynthesizer;
        p.mediaPlayers = [made = mediaPlayers] {
            auto player = std::make_shared<FakeMediaPlayer>();
            made->append(player);
            return player;
        };
        return p;
    }
};

} // namespace orvane
