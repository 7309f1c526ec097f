#include "app/page_printer.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace penwick::app {
namespace {

// The view prints by drawing each page as an image at the printer's resolution; beyond this the
// pages take far longer and grow far larger without printing visibly sharper text.
constexpr int kMaxPrintResolution = 300;

// Test-only: the end-to-end tests set PENWICK_PRINT_TO_PDF to a file path; a print the page asks
// for then goes without the dialog into that PDF file, laid out by the same print-media styles,
// with its text kept as text so that the tests can read it.
QString print_to_pdf_path() { return qEnvironmentVariable("PENWICK_PRINT_TO_PDF"); }

}  // namespace

PagePrinter::PagePrinter(QWebEngineView& view, QWidget* dialog_parent)
    : QObject(&view), m_view(view), m_dialog_parent(dialog_parent) {
  connect(view.page(), &QWebEnginePage::printRequested, this, &PagePrinter::onPrintRequested);
  connect(&view, &QWebEngineView::printFinished, this, &PagePrinter::onPrintFinished);
}

PagePrinter::~PagePrinter() = default;

void PagePrinter::onPrintRequested() {
  if (m_printer) return;  // one print at a time
  const QString pdf_path = print_to_pdf_path();
  if (!pdf_path.isEmpty()) {
    m_view.page()->printToPdf(pdf_path, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                    QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    return;
  }
  m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(m_printer.get(), m_dialog_parent);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (m_dialog_parent) m_dialog_parent->activateWindow();  // without a window manager nobody hands the focus back
  if (!accepted) {
    m_printer.reset();
    return;
  }
  if (m_printer->resolution() > kMaxPrintResolution) m_printer->setResolution(kMaxPrintResolution);
  m_view.print(m_printer.get());
}

void PagePrinter::onPrintFinished(bool) { m_printer.reset(); }

}  // namespace penwick::app
