#pragma once

#include <QString>

namespace orvane {

// Which scene graph backend draws the windows. Qt Quick's default on Linux
// is OpenGL; when the only OpenGL is Mesa's CPU rasteriser (no GPU, a VM, a
// remote session), Qt Quick's own software renderer draws the same scenes
// with a fraction of the start-up time and memory, so the app picks it.
enum class RendererChoice {
    Auto,     // decide from the machine's OpenGL
    Software, // always Qt Quick's software renderer
    Default,  // leave it to Qt (the GPU path)
};

// Whether an OpenGL renderer string (GL_RENDERER) names a rasteriser that
// runs on the CPU: llvmpipe, softpipe, swrast, the Windows GDI fallback.
bool isSoftwareRasterizer(const QString &glRenderer);

// Whether the device directory `dev` (normally /dev) has a node through
// which a GPU driver could run: a DRM card or render node, or NVIDIA's own.
// Without one, the only OpenGL there can be is a CPU rasteriser, and the
// probe below (which maps the whole of Mesa and LLVM into the process, some
// 50 MiB that stay) is not needed.
bool hasGpuDeviceNodes(const QString &dev);

// The GL_RENDERER of a throwaway context on an offscreen surface, or an
// empty text when no OpenGL context can be made. Needs the QGuiApplication.
QString probeGlRenderer();

// Whether the person running the app already chose a backend through Qt's
// environment variables (QT_QUICK_BACKEND, QSG_RHI_BACKEND).
bool backendChosenByEnvironment();

// Applies the choice before the first window exists; returns whether the
// software renderer is now in use. Auto decides only where Qt Quick's
// default is OpenGL and nobody chose through the environment: software when
// there is no GPU device, else software when the GL probe names a CPU
// rasteriser.
bool applyRendererChoice(RendererChoice choice);

} // namespace orvane
