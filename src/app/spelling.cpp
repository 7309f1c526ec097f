#include "app/spelling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QWebEngineProfile>

namespace penwick::app {
namespace {

constexpr const char* kDictionariesVariable = "QTWEBENGINE_DICTIONARIES_PATH";

QString dictionaries_folder() { return qEnvironmentVariable(kDictionariesVariable); }

QStringList available_dictionaries() {
  QStringList names;
  const QString folder = dictionaries_folder();
  if (folder.isEmpty()) return names;
  for (const QFileInfo& file : QDir(folder).entryInfoList({"*.bdic"}, QDir::Files)) names << file.completeBaseName();
  return names;
}

}  // namespace

void locate_spelling_dictionaries() {
  if (qEnvironmentVariableIsSet(kDictionariesVariable)) return;
  const QDir program(QCoreApplication::applicationDirPath());
  for (const QString& candidate :
       {program.filePath("qtwebengine_dictionaries"), program.filePath("../share/penwick/qtwebengine_dictionaries")}) {
    if (QFileInfo(candidate).isDir()) {
      qputenv(kDictionariesVariable, QDir::cleanPath(candidate).toLocal8Bit());
      return;
    }
  }
}

QString spelling_language_for(const QString& locale, const QStringList& available) {
  QString wanted = locale;
  wanted.replace('_', '-');
  wanted = wanted.section('.', 0, 0).section('@', 0, 0);  // "de_DE.UTF-8@euro" -> "de-DE"
  const QString language = wanted.section('-', 0, 0);
  for (const QString& name : available)
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
  for (const QString& name : available)
    if (!language.isEmpty() && name.section('-', 0, 0).compare(language, Qt::CaseInsensitive) == 0) return name;
  for (const QString& name : available)
    if (name == "en-US") return name;
  return {};
}

void enable_spelling(QWebEngineProfile& profile) {
  const QString language = spelling_language_for(QLocale::system().name(), available_dictionaries());
  if (language.isEmpty()) return;
  profile.setSpellCheckLanguages({language});
  profile.setSpellCheckEnabled(true);
}

}  // namespace penwick::app
