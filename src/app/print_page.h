#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace penwick::app {

class PageTransfers;
class WebPage;

// A page of the program's own (print.html), never shown on screen, that lays one document out for
// printing. It runs in a renderer of its own, so the editor's page never waits for the rendering or
// the printing. It fetches the document, as a held transfer, from `job` once that is set, and
// answers through the web channel, where this object is `printJob`: laid out, or failed. A
// renderer that ends is a failure whenever it happens.
class PrintPage : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString job READ job NOTIFY jobChanged)

 public:
  PrintPage(QWebEngineProfile* profile, PageTransfers& transfers, QObject* parent = nullptr);
  ~PrintPage() override;

  QString job() const { return m_job; }
  // The address of the document's record, held for this page.
  void set_job(const QString& address);
  QWebEngineView& view() { return *m_view; }
  WebPage& page() { return *m_page; }

 public Q_SLOTS:
  // From the page: the layout is done; `report` is its JSON record ({"pages", "refused"}).
  void laidOut(const QString& report);
  void fail(const QString& message);

 Q_SIGNALS:
  void jobChanged();
  void ready(const QString& report);
  void failed(const QString& message);

 private:
  PageTransfers& m_transfers;
  QString m_job;
  std::unique_ptr<QWebEngineView> m_view;
  WebPage* m_page;
  bool m_answered = false;
};

}  // namespace penwick::app
