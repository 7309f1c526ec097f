#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "core/json.h"
#include "core/result.h"

class QWebEngineProfile;
class QWidget;

namespace penwick::app {

class PageTransfers;
class PrintPage;

// Save as PDF and Print of a page's document. A PrintPage lays the document out; its PDF, made by
// the web engine from that layout, is then written through the program's atomic write, or Qt's
// print preview shows that layout and prints it to the system's printers. One job at a time.
class PagePrinter : public QObject {
  Q_OBJECT

 public:
  // Called once per job: {"pages"?, "refused"} of the layout (with "printed" for a print: whether
  // the person printed from the preview or closed it), or why the job ended without a result.
  using Reply = std::function<void(const Result<Json>&)>;
  // Each step of a job: {"step": "layout" | "printing" | "writing" | "preview", "pages"?}.
  using Progress = std::function<void(const Json&)>;
  // Brings the document's record ({"markdown", "name", "description"}) from the page as a file,
  // which the receiver reads and removes; calls its argument once.
  using FetchDocument = std::function<void(std::function<void(Result<std::string> file)>)>;

  PagePrinter(QWebEngineProfile* profile, PageTransfers& transfers, QWidget* dialog_parent);
  ~PagePrinter() override;

  // `options`: {"target": "pdf" or "print", "path": the PDF file, for "pdf"}. A PDF's path may
  // be null and come later, through set_path: the document is laid out meanwhile (while the
  // person chooses the file, say), and made into a PDF once both are there.
  void start(const Json& options, const FetchDocument& fetch, Reply reply, Progress progress);
  Status set_path(const std::string& path);
  // Ends the job under way, if any; it answers that it was cancelled.
  void cancel();

  static constexpr const char* kCancelled = "Cancelled.";

 private:
  void hand_over(Result<std::string> file);
  void on_laid_out(const QString& report);
  void print_to_pdf();
  void write_pdf(const QByteArray& bytes);
  void show_preview();
  void drop_page();
  void keep_for_measuring();
  void finish(const Result<Json>& outcome);

  QWebEngineProfile* m_profile;
  PageTransfers& m_transfers;
  QWidget* m_dialog_parent;
  QPointer<PrintPage> m_page;
  QPointer<PrintPage> m_kept;
  Reply m_reply;
  Progress m_progress;
  QString m_target;
  std::string m_path;
  Json m_report;
  bool m_laid_out = false;
  // Answers that arrive for a job that has ended (cancelled, or failed meanwhile) are dropped.
  int m_job = 0;
};

}  // namespace penwick::app
