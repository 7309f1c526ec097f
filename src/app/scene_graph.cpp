#include "app/scene_graph.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace penwick::app {

namespace {

// Mesa's software rasterisers and the older ones that report themselves the same way.
bool is_software_renderer(const QByteArray& renderer) {
  const QByteArray name = renderer.toLower();
  return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast") ||
         name.contains("software rasterizer");
}

// True when OpenGL cannot be had at all or is a software rasteriser.
bool opengl_is_emulated() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!context.create() || !context.makeCurrent(&surface)) return true;
  const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  const bool emulated = renderer == nullptr || is_software_renderer(QByteArray(renderer));
  context.doneCurrent();
  return emulated;
}

}  // namespace

void choose_scene_graph_backend() {
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) return;
  if (opengl_is_emulated()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace penwick::app
