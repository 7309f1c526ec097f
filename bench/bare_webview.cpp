// The floor for start-up: a bare Qt WebEngine window made the way Penwick makes its windows (the
// same scene graph choice, an off-the-record profile with the same settings, the same window
// attributes before the application starts), loading an empty page. It prints "ready <ms>" (the
// wall clock, in milliseconds since 1970) when the page has loaded, then waits to be ended.
#include <QApplication>
#include <QDateTime>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <iostream>

#include "app/scene_graph.h"

int main(int argc, char* argv[]) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  penwick::app::choose_scene_graph_backend();

  QWebEngineProfile profile;  // off the record, as Penwick's
  QWebEngineSettings* settings = profile.settings();
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

  QWebEngineView view;
  auto* page = new QWebEnginePage(&profile, &view);
  view.setPage(page);
  view.resize(1100, 760);
  QObject::connect(page, &QWebEnginePage::loadFinished, [](bool loaded) {
    std::cout << (loaded ? "ready " : "failed ") << QDateTime::currentMSecsSinceEpoch() << std::endl;
  });
  view.setHtml("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>bare</title></head><body></body></html>");
  view.show();
  return QApplication::exec();
}
