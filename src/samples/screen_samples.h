#pragma once

#include "platform/memory/memory_platform.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace orvane {

class OrvaneApp;
namespace fake {
class FakeNode;
}

// The item named `objectName` in the visual tree under `root` (pages of a
// StackView are not QObject children of the window), or null.
QQuickItem *findItemNamed(QQuickItem *root, const QString &objectName);

// What a sample can do to the freshly loaded app before it is rendered.
class SampleStage {
public:
    // The port the fake node takes when it is free: what a screen shows of
    // its address then stays the same from run to run.
    static constexpr quint16 kNodePort = 47411;

    SampleStage(OrvaneApp &app, MemoryPlatform &platform);
    ~SampleStage();

    // Replaces the whole screen stack with this screen.
    void show(const QUrl &page, const QVariantMap &properties = {});
    void toast(const QString &message, bool err = false);

    OrvaneApp &app() { return m_app; }
    // In-memory platform facilities to seed with sample state.
    MemoryPlatform &platform() { return m_platform; }
    QQuickWindow *window() const;
    // The node the screens talk to: a scripted one on loopback, made on
    // first use, which is then the only node the program knows (the seed
    // "orvane-us"), so no sample reaches a real node. A sample tells it what
    // to answer before it opens its screen.
    fake::FakeNode &node();

private:
    OrvaneApp &m_app;
    MemoryPlatform &m_platform;
    std::unique_ptr<fake::FakeNode> m_node;
};

// A named screen with sample state, for `orvane --screenshot --screen NAME`.
struct ScreenSample {
    QString name;
    QString description;
    // Brings the app into the state to show; the home screen when null.
    std::function<void(SampleStage &)> stage;
    // How long animations (toast fade-in, transitions) run before the grab.
    int settleMs = 400;
};

// The registry of screens that can be rendered. To add one, append an entry
// in screen_samples.cpp: its name, a line of description and a function that
// seeds the in-memory platform and shows the screen.
class ScreenSamples {
public:
    static const QList<ScreenSample> &all();
    static const ScreenSample *find(const QString &name);
    static QStringList names();
};

} // namespace orvane
