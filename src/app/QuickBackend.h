#pragma once

#include <QString>

namespace velmora {

// Whether an OpenGL renderer string names a rasteriser that runs on the CPU
// (Mesa's llvmpipe, softpipe, swrast). Drawing the windows through one costs
// many times what Qt Quick's own software renderer does, which repaints only
// the parts of a window that changed.
bool isSoftwareRasteriser(const QString& renderer);

// Chooses Qt Quick's software renderer when the default OpenGL is a software
// rasteriser, or when there is none. A backend asked for in the environment
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone. Call first thing in
// main, before the application object exists: the renderer is asked in a
// short-lived child process, since loading an OpenGL driver just to ask
// leaves tens of megabytes mapped for the whole run.
void chooseQuickBackend(int argc, char** argv);

} // namespace velmora
