// The yardstick of the start-up benchmark: a bare Qt Quick window with four
// stock controls, started and measured exactly like the app (same renderer
// choice, same style, same report), so bench/startup.sh can say what the
// app costs beyond Qt Quick itself.
#include "renderer_choice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace {

void appendReport(const QString &path, const QString &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

QString residentMemoryReport()
{
    QFile status(QStringLiteral("/proc/self/status"));
    QString rss = QStringLiteral("?"), peak = QStringLiteral("?");
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmRSS:")
                rss = QString::fromLatin1(parts[1]);
            else if (parts.size() >= 2 && parts[0] == "VmHWM:")
                peak = QString::fromLatin1(parts[1]);
        }
    }
    return QStringLiteral("idle_rss_kib=%1 peak_rss_kib=%2").arg(rss, peak);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    orvane::applyRendererChoice(orvane::RendererChoice::Auto);

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/bare_window.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;

    const QString path = qEnvironmentVariable("ORVANE_STARTUP_REPORT");
    if (!path.isEmpty()) {
        bool idleOk = false;
        int idleMs = qEnvironmentVariableIntValue("ORVANE_STARTUP_IDLE_MS", &idleOk);
        if (!idleOk || idleMs < 0)
            idleMs = 3000;
        // With the threaded render loop the signal comes from the render thread
        // and is queued: a second frame may be queued before the disconnect, so a
        // flag makes the report once.
        auto once = std::make_shared<QMetaObject::Connection>();
        auto reported = std::make_shared<bool>(false);
        *once = QObject::connect(window, &QQuickWindow::frameSwapped, window, [once, reported, path, idleMs] {
            if (*reported)
                return;
            *reported = true;
            QObject::disconnect(*once);
            appendReport(path, QStringLiteral("first_frame_epoch_ms=%1").arg(QDateTime::currentMSecsSinceEpoch()));
            QTimer::singleShot(idleMs, [path] {
                appendReport(path, residentMemoryReport());
                QCoreApplication::quit();
            });
        });
    }
    window->show();
    return app.exec();
}
