#pragma once

#include <QString>
#include <QStringList>

class QWebEngineProfile;

namespace penwick {
struct EditorPreferences;
}

namespace penwick::app {

// Where the web engine finds the converted dictionaries: beside the program in the build tree,
// or in the installed data folder. Set before the web engine starts; an explicit
// QTWEBENGINE_DICTIONARIES_PATH is kept.
void locate_spelling_dictionaries();

// The dictionary to use for a locale name ("de_CH", "en-GB"): the exact one, else one of the same
// language, else American English, else none. `available` holds dictionary names ("en-US").
QString spelling_language_for(const QString& locale, const QStringList& available);

// Turns spelling on or off in the profile as the preferences ask: in their language when that
// dictionary is installed, else in the system's language when a dictionary for it is there.
void apply_spelling(QWebEngineProfile& profile, const EditorPreferences& preferences);

}  // namespace penwick::app
