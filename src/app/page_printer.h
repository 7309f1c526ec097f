#pragma once

#include <QObject>
#include <memory>

class QPrinter;
class QWebEngineView;
class QWidget;

namespace penwick::app {

// Prints a view's page when the page asks for it (window.print()): the system print dialog, then
// the page as its print-media styles lay it out.
class PagePrinter : public QObject {
  Q_OBJECT

 public:
  PagePrinter(QWebEngineView& view, QWidget* dialog_parent);
  ~PagePrinter() override;

 private:
  void onPrintRequested();
  void onPrintFinished(bool success);

  QWebEngineView& m_view;
  QWidget* m_dialog_parent;
  // Alive from the request until the view has finished printing into it.
  std::unique_ptr<QPrinter> m_printer;
};

}  // namespace penwick::app
