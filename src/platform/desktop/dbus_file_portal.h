#pragma once

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>

namespace orvane {

// Asks the session's desktop portal whether it draws file dialogs (reads
// the FileChooser interface's "version"). Qt's portal theme hands file
// dialogs to the portal, and where none answers it shows its own built-in
// ones, which ignore the app's colours: knowing the answer lets the app show
// its own dialog there instead. The question has a deadline (a portal can be
// slow to start on first use, or stuck); `answer` gets true only for a
// version the portal gave, and is called exactly once, on `context`'s
// thread, unless `context` is gone by then.
class DBusFilePortal {
public:
    static constexpr const char *Service = "org.freedesktop.portal.Desktop";
    static constexpr const char *Path = "/org/freedesktop/portal/desktop";
    static constexpr const char *Interface = "org.freedesktop.portal.FileChooser";

    static void ask(const QDBusConnection &bus, std::chrono::milliseconds deadline, QObject *context,
                    std::function<void(bool)> answer);
};

} // namespace orvane
