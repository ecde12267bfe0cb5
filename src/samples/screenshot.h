#pragma once

#include <QSize>
#include <QString>

namespace orvane {

struct ScreenSample;

// Loads the app with in-memory sample state, brings it into the sample's
// state, renders one frame of the given size offscreen and writes it as a
// PNG. Answers the process exit code: 0 on success, 1 when loading or
// writing failed (with a message on stderr).
int renderScreenshot(const ScreenSample &sample, QSize size, const QString &file);

} // namespace orvane
