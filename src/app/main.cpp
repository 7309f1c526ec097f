#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

#include "app/asset_scheme.h"
#include "app/quit_signals.h"
#include "app/scene_graph.h"
#include "app/shell.h"
#include "app/spelling.h"
#include "app/start_steps.h"
#include "core/version.h"
#include "files/pending_file.h"
#include "settings/settings.h"

int main(int argc, char* argv[]) {
  penwick::app::note_start_step("main");
  penwick::PendingFile pending;
  // The raw arguments, before Qt reads or converts any of them.
  pending.set(penwick::choose_pending_file(std::vector<std::string>(argv, argv + argc)));

  penwick::app::register_asset_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  penwick::app::note_start_step("application made");
  QApplication::setApplicationName(penwick::kProductName);
  // No display name: Qt would append it to every window title ("Penwick Settings — Penwick").
  QApplication::setApplicationVersion(penwick::kVersion);
  QApplication::setOrganizationDomain("penwick.dev");
  // Ties the windows to the installed desktop entry (task bar icon and grouping).
  QGuiApplication::setDesktopFileName(QString::fromUtf8(penwick::kApplicationIdentifier));
  // The shell decides when the program ends: the hidden main window counts as open.
  QApplication::setQuitOnLastWindowClosed(false);
  penwick::app::locate_spelling_dictionaries();
  penwick::app::choose_scene_graph_backend();
  penwick::app::note_start_step("scene graph chosen");

  penwick::app::Shell shell(pending);
  penwick::app::note_start_step("profile made");
  const penwick::Status started = shell.start();
  penwick::app::note_start_step("windows made");
  if (!started) {
    std::cerr << "Penwick could not start: " << started.error() << std::endl;
    return 1;
  }
  const penwick::app::QuitSignals quit_signals([&shell] { shell.quit(); });
  return QApplication::exec();
}
