/*
 * Decides, before any window exists, whether Qt Quick draws with its software renderer.
 * applyRendererChoice is the entry point: an explicit Software choice wins outright, while on
 * desktop Linux an Auto choice with no backend set in the environment first checks for GPU device
 * nodes and only then probes OpenGL, matching the probe's renderer name against known CPU
 * rasterisers.
 */
#include "renderer_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace orvane {

bool isSoftwareRasterizer(const QString &glRenderer)
{
    // Mesa: "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software
    // Rasterizer" (the classic swrast); Windows without a driver: "GDI
    // Generic".
    static const char *const cpuRasterizers[] = {"llvmpipe", "softpipe", "software rasterizer", "swrast",
                                                 "gdi generic"};
    // Trimmed and lowered so mixed-case driver strings match the lowercase list; an empty name, as
    // from a failed probe, matches nothing and counts as a GPU.
    const QString name = glRenderer.trimmed().toLower();
    for (const char *cpu : cpuRasterizers)
        if (name.contains(QLatin1String(cpu)))
            return true;
    return false;
}

bool hasGpuDeviceNodes(const QString &dev)
{
    const QDir dri(dev + QStringLiteral("/dri"));
    // QDir::System lets the device nodes under dri appear in the listing.
    if (!dri.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty())
        return true;
    return QFileInfo::exists(dev + QStringLiteral("/nvidiactl")) || QFileInfo::exists(dev + QStringLiteral("/nvidia0"));
}

QString probeGlRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid())
        return {};
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return {};
    const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    // A null GL_RENDERER gives an empty text; anything else is capped at 200 characters.
    QString renderer = text ? QString::fromLatin1(text).left(200) : QString();
    context.doneCurrent();
    return renderer;
}

bool backendChosenByEnvironment()
{
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

bool applyRendererChoice(RendererChoice choice)
{
    bool software = choice == RendererChoice::Software;
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    // Elsewhere the default is Direct3D or Metal, which a GL probe says
    // nothing about.
    if (choice == RendererChoice::Auto && !backendChosenByEnvironment())
        software = !hasGpuDeviceNodes(QStringLiteral("/dev")) || isSoftwareRasterizer(probeGlRenderer());
#endif
    // Default, and Auto off desktop Linux, arrive here false and leave Qt's backend as it is.
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return software;
}

} // namespace orvane
