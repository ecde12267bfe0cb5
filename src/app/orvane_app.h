#pragma once

#include "navigator.h"
#include "platform/platform.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <memory>
#include <optional>

class QGuiApplication;
class QQuickWindow;

namespace orvane {

// The root of the interface. It sets up the application object (names,
// locale, font, style, dark palette), loads the main window and holds the
// platform facilities chosen at start, which it hands down to the screens.
class OrvaneApp : public QObject {
    Q_OBJECT
public:
    // The window's portrait size when nothing else is asked for.
    static constexpr int DefaultWidth = 412;
    static constexpr int DefaultHeight = 892;

    // Application-wide settings; call once, right after the application
    // object exists and before anything is loaded.
    static void configure(QGuiApplication &app);

    // The language of the texts. English is the source language and needs
    // no translation; the pseudo-locale lengthens and accents every text.
    enum class Language { English, SystemLocale, Pseudo };
    // Installs the translator for the language; call once, before load().
    // SystemLocale takes the first of the system's languages that the app
    // has a translation for (:/i18n/orvane_<language>.qm), or English.
    // Returns the installed translation's language ("en" for none).
    static QString installTranslation(Language language);
    // Makes the QML modules of the app known to the engine (they are linked
    // statically and must be referenced to be kept).
    static void registerQmlModules();
    static QUrl mainUrl();

    explicit OrvaneApp(QObject *parent = nullptr);
    ~OrvaneApp() override;

    // Loads the main window (not yet shown). False when QML failed to load;
    // the engine has printed why.
    bool load();
    QQmlApplicationEngine &engine() { return *m_engine; }
    QQuickWindow *window() const;
    // The window's screen stack, once loaded.
    Navigator *navigator() const { return m_navigator.get(); }

    // The platform facilities, once chosen (building them may wait on the
    // keyring, so the window can come up first).
    void setPlatform(Platform platform);
    const std::optional<Platform> &platform() const { return m_platform; }

Q_SIGNALS:
    void platformReady();

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::optional<Platform> m_platform;
    std::unique_ptr<Navigator> m_navigator;
};

} // namespace orvane
