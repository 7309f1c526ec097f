#include "app/page_printer.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineView>
#include <QtConcurrent>

#include "app/page_transfers.h"
#include "app/print_page.h"
#include "app/web_page.h"
#include "platform/files.h"

namespace penwick::app {
namespace {

// The paper of every PDF: A4, with margins in mm.
QPageLayout a4_layout() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 14),
                     QPageLayout::Millimeter);
}

// The view prints by drawing each page as an image at the printer's resolution; beyond this the
// pages take far longer and grow far larger without printing visibly sharper text.
constexpr int kMaxPrintResolution = 300;

// Benchmarks set PENWICK_KEEP_PRINT_PAGE to a file path, to compare a whole job with the web
// engine's own printing of the same laid-out page: the last print page then stays, and its
// window.print() prints it into that file as it stands and counts `barePrints` up when done.
QString kept_print_path() { return qEnvironmentVariable("PENWICK_KEEP_PRINT_PAGE"); }
bool keeps_print_page() { return !kept_print_path().isEmpty(); }

// What a failed step says, with the error of the layer below where there is one.
Result<Json> failure(const QString& message) { return fail(message.toStdString()); }

}  // namespace

PagePrinter::PagePrinter(QWebEngineProfile* profile, PageTransfers& transfers, QWidget* dialog_parent)
    : QObject(dialog_parent), m_profile(profile), m_transfers(transfers), m_dialog_parent(dialog_parent) {}

PagePrinter::~PagePrinter() {
  if (m_page) delete m_page.data();
  if (m_kept) delete m_kept.data();
}

void PagePrinter::start(const Json& options, const FetchDocument& fetch, Reply reply, Progress progress) {
  if (m_reply) {
    reply(fail("A PDF or a print is already being made."));
    return;
  }
  const Json& target = options.contains("target") ? options["target"] : Json();
  const Json& path = options.contains("path") ? options["path"] : Json();
  if (!target.is_string() || (target != "pdf" && target != "print") || !(path.is_null() || path.is_string())) {
    reply(fail("The print job is not complete."));
    return;
  }
  // A page kept for measuring goes before the next job, which is measured without it.
  if (m_kept) delete m_kept.data();
  const int job = ++m_job;
  m_reply = std::move(reply);
  m_progress = std::move(progress);
  m_target = QString::fromStdString(target.get<std::string>());
  m_path = target == "pdf" && path.is_string() ? path.get<std::string>() : std::string();
  m_laid_out = false;
  m_report = Json::object();
  // The page loads while the document comes over.
  m_page = new PrintPage(m_profile, m_transfers);
  m_progress(Json{{"step", "layout"}});
  // Queued: the page's answer arrives inside a web channel call, which a dialog must not run in.
  connect(m_page, &PrintPage::ready, this, &PagePrinter::on_laid_out, Qt::QueuedConnection);
  connect(m_page, &PrintPage::failed, this, [this](const QString& message) { finish(failure(message)); },
          Qt::QueuedConnection);
  QPointer<PagePrinter> self(this);
  fetch([self, job](Result<std::string> file) {
    if (self && job == self->m_job && self->m_reply) self->hand_over(std::move(file));
  });
}

// The record goes to the print page as an answer held for it, read off the UI thread.
void PagePrinter::hand_over(Result<std::string> file) {
  if (!file) {
    finish(fail(file.error()));
    return;
  }
  auto* watcher = new QFutureWatcher<Result<std::string>>(this);
  const int job = m_job;
  connect(watcher, &QFutureWatcher<Result<std::string>>::finished, this, [this, watcher, job] {
    watcher->deleteLater();
    if (job != m_job || !m_reply || !m_page) return;
    const Result<std::string> token = watcher->result();
    if (!token)
      finish(fail(token.error()));
    else
      m_page->set_job(PageTransfers::address(*token).toString());
  });
  watcher->setFuture(QtConcurrent::run(
      [held = m_transfers.held(), owner = PageTransfers::owner_of(m_page->page()), path = *file]() -> Result<std::string> {
        Result<std::string> record = PageTransfers::take_received(path);
        if (!record) return record;
        return held->hold(owner, std::move(*record));
      }));
}

void PagePrinter::cancel() {
  if (m_reply) finish(fail(kCancelled));
}

Status PagePrinter::set_path(const std::string& path) {
  if (!m_reply || m_target != "pdf" || !m_path.empty()) return fail("No PDF is waiting for its file.");
  if (path.empty()) return fail("The PDF needs a file.");
  m_path = path;
  if (m_laid_out) print_to_pdf();
  return ok();
}

void PagePrinter::on_laid_out(const QString& report) {
  if (!m_page) return;
  m_report = Json::parse(report.toStdString(), nullptr, false);
  if (!m_report.is_object()) m_report = Json::object();
  m_laid_out = true;
  if (m_target == "print")
    show_preview();
  else if (!m_path.empty())
    print_to_pdf();
}

void PagePrinter::print_to_pdf() {
  Json step{{"step", "printing"}};
  if (m_report.contains("pages")) step["pages"] = m_report["pages"];
  m_progress(step);
  QPointer<PagePrinter> self(this);
  const int job = m_job;
  m_page->page().printToPdf(
      [self, job](const QByteArray& bytes) {
        if (!self || job != self->m_job || !self->m_reply) return;
        if (bytes.isEmpty()) {
          self->finish(fail("The web engine made no PDF of the document."));
          return;
        }
        self->write_pdf(bytes);
      },
      a4_layout());
}

void PagePrinter::write_pdf(const QByteArray& bytes) {
  m_progress(Json{{"step", "writing"}});
  // The print page's renderer is no longer needed while the file is written.
  drop_page();
  auto* watcher = new QFutureWatcher<Status>(this);
  const int job = m_job;
  connect(watcher, &QFutureWatcher<Status>::finished, this, [this, watcher, job] {
    watcher->deleteLater();
    if (job != m_job || !m_reply) return;
    const Status written = watcher->result();
    finish(written ? Result<Json>(m_report) : Result<Json>(fail(written.error())));
  });
  watcher->setFuture(QtConcurrent::run([path = m_path, bytes] {
    return platform::replace_file_atomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }));
}

void PagePrinter::show_preview() {
  m_progress(Json{{"step", "preview"}});
  // The printer's own paper and margins: the view draws the pages into the printer's page area,
  // and with margins of its own set here the pages came out shifted and cut at the right.
  QPrinter printer(QPrinter::HighResolution);
  if (printer.resolution() > kMaxPrintResolution) printer.setResolution(kMaxPrintResolution);
  QPrintPreviewDialog dialog(&printer, m_dialog_parent);
  // While the dialog is open, a renderer that ends shows as a print that failed.
  disconnect(m_page, &PrintPage::failed, this, nullptr);
  QPointer<PrintPage> page = m_page;
  bool printed = true;
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [page, &printed](QPrinter* target) {
    if (!page) {
      printed = false;
      return;
    }
    QEventLoop loop;
    connect(&page->view(), &QWebEngineView::printFinished, &loop, [&loop, &printed](bool success) {
      printed = success;
      loop.quit();
    });
    connect(page, &PrintPage::failed, &loop, [&loop, &printed] {
      printed = false;
      loop.quit();
    });
    page->view().print(target);
    loop.exec();
  });
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (m_dialog_parent) m_dialog_parent->activateWindow();  // without a window manager nobody hands the focus back
  if (!m_reply) return;
  if (accepted && !printed) {
    finish(fail("The printer did not take the document."));
    return;
  }
  m_report["printed"] = accepted;
  finish(m_report);
}

void PagePrinter::drop_page() {
  if (!m_page) return;
  disconnect(m_page, nullptr, this, nullptr);
  if (keeps_print_page()) {
    keep_for_measuring();
  } else {
    m_page->deleteLater();
  }
  m_page.clear();
}

void PagePrinter::keep_for_measuring() {
  m_kept = m_page;
  WebPage* page = &m_kept->page();
  connect(page, &QWebEnginePage::printRequested, page, [page] { page->printToPdf(kept_print_path(), a4_layout()); });
  connect(page, &QWebEnginePage::pdfPrintingFinished, page,
          [page] { page->runJavaScript("window.barePrints = (window.barePrints || 0) + 1;"); });
}

void PagePrinter::finish(const Result<Json>& outcome) {
  ++m_job;
  drop_page();
  Reply reply = std::move(m_reply);
  m_reply = nullptr;
  m_progress = nullptr;
  if (reply) reply(outcome);
}

}  // namespace penwick::app
