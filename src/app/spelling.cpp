/*
 * Finds the web engine's spelling dictionaries and picks one for the pages' profile. The folder
 * search sets the environment variable only when nothing else has, and it must run before the
 * engine reads it. The language choice first takes the preferences' language when it is installed,
 * then falls back to matching the system locale.
 */
#include "app/spelling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QWebEngineProfile>

#include "settings/editor_preferences.h"
#include "settings/spelling_dictionaries.h"

namespace penwick::app {
namespace {

// Turns the installed dictionary names into the string list that the matching below compares
// against.
QStringList available_dictionaries() {
  QStringList names;
  for (const std::string& name : installed_spelling_dictionaries()) names << QString::fromStdString(name);
  return names;
}

}  // namespace

void locate_spelling_dictionaries() {
  if (qEnvironmentVariableIsSet(kSpellingDictionariesVariable)) return;
  const QDir program(QCoreApplication::applicationDirPath());
  // The first folder that exists wins; when neither exists the variable stays unset.
  for (const QString& candidate :
       {program.filePath("qtwebengine_dictionaries"), program.filePath("../share/penwick/qtwebengine_dictionaries")}) {
    if (QFileInfo(candidate).isDir()) {
      qputenv(kSpellingDictionariesVariable, QDir::cleanPath(candidate).toLocal8Bit());
      return;
    }
  }
}

QString spelling_language_for(const QString& locale, const QStringList& available) {
  QString wanted = locale;
  wanted.replace('_', '-');
  wanted = wanted.section('.', 0, 0).section('@', 0, 0);  // "de_DE.UTF-8@euro" -> "de-DE"
  // The part before the first hyphen, for example "de" from "de-DE", used for the same-language
  // pass.
  const QString language = wanted.section('-', 0, 0);
  for (const QString& name : available)
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
  // The first same-language name in `available` order wins, so "de_CH" with "de-AT" and "de-DE"
  // installed gets "de-AT".
  for (const QString& name : available)
    if (!language.isEmpty() && name.section('-', 0, 0).compare(language, Qt::CaseInsensitive) == 0) return name;
  for (const QString& name : available)
    if (name == "en-US") return name;
  return {};
}

void apply_spelling(QWebEngineProfile& profile, const EditorPreferences& preferences) {
  const QStringList available = available_dictionaries();
  const QString chosen = QString::fromStdString(preferences.spelling_language);
  // An empty or uninstalled chosen language falls back to the system locale.
  const QString language =
      available.contains(chosen) ? chosen : spelling_language_for(QLocale::system().name(), available);
  if (!preferences.spelling || language.isEmpty()) {
    profile.setSpellCheckEnabled(false);
    return;
  }
  profile.setSpellCheckLanguages({language});
  profile.setSpellCheckEnabled(true);
}

}  // namespace penwick::app
