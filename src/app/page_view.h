#pragma once

#include <functional>

#include <QString>
#include <QWebEngineView>

namespace penwick::app {

class BridgeObject;
class Shell;
class WebPage;

// One page of the program's packaged assets in its own view, with its own bridge: the only page of
// a window, or one of the editor's tabs. Its label names it to the commands (its drafts, its
// watched file, its grants); its title and document are what it last reported.
class PageView : public QWebEngineView {
  Q_OBJECT

 public:
  PageView(Shell& shell, const QString& label, const QString& page, bool framed, QWidget* parent = nullptr);

  const QString& label() const { return m_label; }
  BridgeObject& bridge() { return *m_bridge; }
  WebPage& own_page() { return *m_page; }

  const QString& title() const { return m_title; }
  void set_title(const QString& title);
  // The page's document, as it last reported it: its file ("" for a new one), unsaved changes and
  // the draft that keeps them. A page that held anything but an untouched new document is touched.
  const QString& document_path() const { return m_document_path; }
  bool document_dirty() const { return m_document_dirty; }
  const QString& document_draft() const { return m_document_draft; }
  bool document_touched() const { return m_document_touched; }
  void set_document(const QString& path, bool dirty, const QString& draft);
  // A file is on its way to the page: it is no untouched new document even before it reports.
  void claim() { m_document_touched = true; }

  // Loads the page afresh, after the one it showed was lost.
  void reload_page();

 Q_SIGNALS:
  // The page stopped showing: its renderer ended, or its main frame left the program's assets.
  void page_lost(PageView* view);
  void title_changed(PageView* view);
  void markdown_dropped(const QString& path);

 private:
  void check_reloaded_page(bool loaded);
  // What the context menu's "Add to Dictionary" does here: hand the word to the page, when it keeps words.
  std::function<void(const QString&)> word_adder();
  static constexpr const char* kAddWordEvent = "add-to-dictionary";
  void load_page_with_bridge();

  // A lost page is loaded again until its bridge is there, the pause doubling up to a limit:
  // together about twenty seconds, for a machine busy enough to make a renderer start slowly.
  static constexpr int kReloadAttempts = 14;
  static constexpr int kReloadPauseMilliseconds = 250;
  static constexpr int kReloadPauseLimitMilliseconds = 2000;

  Shell& m_shell;
  QString m_label;
  QString m_asset;
  WebPage* m_page;
  BridgeObject* m_bridge;
  int m_reloads_left = 0;
  QString m_title;
  QString m_document_path;
  bool m_document_dirty = false;
  QString m_document_draft;
  bool m_document_touched = false;
};

}  // namespace penwick::app
