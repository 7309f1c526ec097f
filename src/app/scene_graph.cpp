#include "app/scene_graph.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

#include <iostream>

namespace penwick::app {

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
namespace {

// Mesa's software rasterisers and the older ones that report themselves the same way.
bool is_software_renderer(const QByteArray& renderer) {
  const QByteArray name = renderer.toLower();
  return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast") ||
         name.contains("software rasterizer");
}

// The OpenGL renderer's name when it is a software rasteriser or when there is no OpenGL at all
// ("none"); empty for a real GPU.
QByteArray emulated_opengl() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!context.create() || !context.makeCurrent(&surface)) return "none";
  const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  const QByteArray name = renderer == nullptr ? QByteArray("unnamed") : QByteArray(renderer);
  context.doneCurrent();
  return renderer == nullptr || is_software_renderer(name) ? name : QByteArray();
}

}  // namespace
#endif

void choose_scene_graph_backend() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  // Qt Quick draws with Direct3D or Metal there, not OpenGL.
  return;
#else
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) return;
  const QByteArray emulated = emulated_opengl();
  if (emulated.isEmpty()) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  std::cerr << "Penwick: OpenGL is emulated here (" << emulated.toStdString()
            << "), so the windows are drawn by Qt Quick's software renderer." << std::endl;
#endif
}

}  // namespace penwick::app
