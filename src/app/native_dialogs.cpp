#include "app/native_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "core/json_text.h"

namespace penwick::app {
namespace {

Json parse_options(const std::string& text) {
  Result<Json> options = parse_json_text(text);
  return options && options->is_object() ? std::move(*options) : Json::object();
}

// A member of the type asked for, or the fallback: a page's options never throw.
bool flag(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::string text(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// "Markdown (*.md *.markdown)" entries joined as Qt's file dialogs expect them.
QString filter_text(const Json& options) {
  QStringList filters;
  const auto found = options.find("filters");
  if (found == options.end() || !found->is_array()) return {};
  for (const Json& filter : *found) {
    if (!filter.is_object()) continue;
    const QString name = QString::fromStdString(text(filter, "name"));
    QStringList patterns;
    const auto extensions = filter.find("extensions");
    if (extensions != filter.end() && extensions->is_array()) {
      for (const Json& extension : *extensions)
        if (extension.is_string()) patterns << "*." + QString::fromStdString(extension.get<std::string>());
    }
    if (patterns.isEmpty()) patterns << "*";
    filters << QString("%1 (%2)").arg(name, patterns.join(' '));
  }
  return filters.join(";;");
}

// The first extension of the first filter: what Save adds to a name typed without one.
QString default_suffix(const Json& options) {
  const auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array() || filters->empty()) return {};
  const Json& first = filters->front();
  if (!first.is_object()) return {};
  const auto extensions = first.find("extensions");
  if (extensions == first.end() || !extensions->is_array() || extensions->empty()) return {};
  const Json& extension = extensions->front();
  return extension.is_string() && extension.get<std::string>() != "*"
             ? QString::fromStdString(extension.get<std::string>())
             : QString();
}

QString last_folder = QDir::homePath();

// Where an Open dialog starts: the folder of the path the page names (its document), else the last
// folder used.
QString open_start_folder(const Json& options) {
  const QString near = QString::fromStdString(text(options, "defaultPath"));
  if (!near.isEmpty()) {
    const QFileInfo info(near);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (info.isAbsolute() && QFileInfo(folder).isDir()) return folder;
  }
  return last_folder;
}

void remember_folder(const QString& path) {
  if (!path.isEmpty()) last_folder = QFileInfo(path).absolutePath();
}

}  // namespace

Json show_open_dialog(QWidget* parent, const std::string& options_json) {
  const Json options = parse_options(options_json);
  const bool directory = flag(options, "directory");
  const bool multiple = flag(options, "multiple");
  if (directory) {
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), open_start_folder(options));
    if (folder.isEmpty()) return nullptr;
    last_folder = folder;
    return folder.toStdString();
  }
  if (multiple) {
    const QStringList files =
        QFileDialog::getOpenFileNames(parent, QString(), open_start_folder(options), filter_text(options));
    if (files.isEmpty()) return nullptr;
    remember_folder(files.front());
    Json chosen = Json::array();
    for (const QString& file : files) chosen.push_back(file.toStdString());
    return chosen;
  }
  const QString file =
      QFileDialog::getOpenFileName(parent, QString(), open_start_folder(options), filter_text(options));
  if (file.isEmpty()) return nullptr;
  remember_folder(file);
  return file.toStdString();
}

Json show_save_dialog(QWidget* parent, const std::string& options_json) {
  const Json options = parse_options(options_json);
  const QString default_path = QString::fromStdString(text(options, "defaultPath"));
  // A bare file name is proposed in the last folder used; a full path starts in its own folder.
  QString proposal = last_folder;
  if (!default_path.isEmpty()) {
    const QFileInfo info(default_path);
    proposal = default_path.contains('/') || default_path.contains('\\') ? info.absoluteFilePath()
                                                                         : QDir(last_folder).filePath(default_path);
  }
  QFileDialog dialog(parent, QObject::tr("Save As"), proposal, filter_text(options));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's own dialog adds the suffix before it asks about replacing a file of that name.
  const QString suffix = default_suffix(options);
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return nullptr;
  QString file = dialog.selectedFiles().front();
  if (file.isEmpty()) return nullptr;
  // A system dialog may hand the name back as typed; the suffix goes on only where that replaces
  // nothing the person was not asked about.
  if (!suffix.isEmpty() && QFileInfo(file).suffix().isEmpty() && !QFileInfo::exists(file + "." + suffix))
    file += "." + suffix;
  remember_folder(file);
  return file.toStdString();
}

}  // namespace penwick::app
