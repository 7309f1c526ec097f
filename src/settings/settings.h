#pragma once

#include <string>
#include <vector>

#include "core/host.h"
#include "core/json.h"
#include "core/result.h"

namespace penwick {

// The user's lasting choices, kept in settings.json; members in their written order.
struct Settings {
  std::vector<std::string> sources;
  std::vector<std::string> recent;
  bool show_frontmatter = true;
  std::vector<std::string> catalog;

  bool operator==(const Settings&) const = default;
};

// The folder named by the application identifier inside the per-user configuration folder.
inline constexpr const char* kApplicationIdentifier = "dev.penwick.editor";

// Where settings.json lives, or "unknown path" when the platform names no configuration folder.
Result<std::string> settings_path();

// The per-user folder for what the program keeps between runs that is not a choice (drafts of
// unsaved documents): $XDG_STATE_HOME (else ~/.local/state) on Linux, the local application-data
// folder on Windows, Application Support on macOS, each with the identifier's folder. "unknown
// path" when the platform names none.
Result<std::string> program_state_folder();

// Reads a JSON value as a Settings record: absent members take their defaults, unknown members
// are skipped, a repeated member or a wrong type is an error (described as the JSON reader
// describes a mismatch), and an array is read by position.
Result<Settings> settings_from_json(const Json& value);

// Parses settings text strictly (whitespace around one value only, no repeated member, no nesting
// deeper than any settings file has).
Result<Settings> settings_from_text(const std::string& text);

// The file layout: two-space indentation, one element per line, no final line break.
std::string settings_file_text(const Settings& settings);

// The compact wire form answered by get_settings.
Json settings_to_json(const Settings& settings);

// The current settings; a missing, unreadable or invalid file gives the defaults.
Settings load_settings();

// Tells the host once that these settings are now in force, so that the shell shows them.
Status announce_settings(Host& host, const Settings& settings);

// Writes the whole record atomically. When the file on disk could not be loaded, its old bytes
// are first kept beside it as settings.json.bak (replacing a link there, never writing through
// it). A file that cannot be read, or is no regular file, is not replaced: the save fails.
Status save_settings(const Settings& settings);

}  // namespace penwick
