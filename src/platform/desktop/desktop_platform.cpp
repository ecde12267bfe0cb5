#include "desktop_platform.h"

#include "desktop_base_platform.h"
#include "desktop_share_sheet.h"
#include "desktop_url_opener.h"
#include "pocketsphinx_recognizer.h"
#include "qt_app_lifecycle.h"
#include "qt_clipboard.h"
#include "qt_media_player.h"
#include "qt_speech_synthesizer.h"
#include "services/files/private_files.h"

#include <exception>

namespace orvane {

QCoro::Task<Platform> makeDesktopPlatform(Profile profile, std::chrono::milliseconds keyringDeadline,
                                          KeyringCheck check)
{
    auto base = makeDesktopBasePlatform(std::move(profile), keyringDeadline, check);
    Platform p = co_await base;
    auto clipboard = std::make_shared<QtClipboard>();
    p.clipboard = clipboard;
    p.urlOpener = std::make_shared<DesktopUrlOpener>();
    p.shareSheet = std::make_shared<DesktopShareSheet>(clipboard);
    // Media copies that a crashed run could not delete go now; a temporary
    // directory that is not private is left alone here and refused when a
    // player needs it.
    try {
        removeStaleMediaFiles(p.paths->tempDir());
    } catch (const std::exception &) {
    }
    p.mediaPlayers = [] { return std::make_shared<QtMediaPlayer>(); };
    p.lifecycle = std::make_shared<QtAppLifecycle>();
    p.speechSynthesizer = std::make_shared<QtSpeechSynthesizer>();
    p.speechRecognizer = std::make_shared<PocketSphinxRecognizer>();
    co_return p;
}

} // namespace orvane
