/*
 * Holds a fixed catalogue of named screen samples and a stage that drives the app's main window
 * for them. Each sample has a name, a description, an optional action run on the stage and, for
 * the toast ones, a 600 ms figure. The stage forwards show to the window's QML showOnly and toast
 * to its toast function by invokeMethod.
 */
#include "screen_samples.h"

#include "orvane_app.h"

#include <QQuickWindow>

namespace orvane {

void SampleStage::show(const QUrl &page, const QVariantMap &properties)
{
    QMetaObject::invokeMethod(window(), "showOnly", Q_ARG(QVariant, page), Q_ARG(QVariant, properties));
}

void SampleStage::toast(const QString &message, bool err)
{
    QMetaObject::invokeMethod(window(), "toast", Q_ARG(QVariant, message), Q_ARG(QVariant, err));
}

QQuickWindow *SampleStage::window() const
{
    return m_app.window();
}

const QList<ScreenSample> &ScreenSamples::all()
{
    // A function-local static built on first call, so the pointers find returns stay valid for the
    // program's life.
    static const QList<ScreenSample> samples{
        {QStringLiteral("home"), QStringLiteral("the first screen: title and tagline"), nullptr},
        {QStringLiteral("toast"),
         QStringLiteral("the first screen with a normal toast and, a moment later, an error toast on top of it"),
         [](SampleStage &stage) {
             stage.toast(QStringLiteral("Password changed"));
             stage.toast(QStringLiteral("Exception: Wrong password — the bundle did not open"), true);
         },
         // Past the 250 ms fade-in.
         600},
        {QStringLiteral("toast-normal"), QStringLiteral("the normal toast look with a message long enough to wrap"),
         [](SampleStage &stage) {
             stage.toast(QStringLiteral("Copied your public key to the clipboard — paste it wherever you share it"));
         },
         600},
    };
    return samples;
}

const ScreenSample *ScreenSamples::find(const QString &name)
{
    // Exact, case-sensitive match; the first sample with the name wins, and an unknown name gives
    // nullptr.
    for (const auto &sample : all())
        if (sample.name == name)
            return &sample;
    return nullptr;
}

QStringList ScreenSamples::names()
{
    QStringList names;
    // Names come out in catalogue order.
    for (const auto &sample : all())
        names.append(sample.name);
    return names;
}

} // namespace orvane
