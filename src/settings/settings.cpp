/*
 * Locates, reads, checks and writes the program's settings.json. Text is parsed with a key watch
 * that refuses repeated known members. The result is read either as an object, with unknown
 * members skipped, or as an array of up to four values in kMemberNames order. Writing produces
 * fixed-layout text in the same member order. Before the file is replaced, a file that cannot be
 * read stops the save, and a file that does not load is first copied to ".bak". Loading turns any
 * failure into the default settings.
 */
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json_mismatch.h"
#include "core/json_text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;

// The positions here are the indices read_member switches on and the order of the array form, so
// the order must not change.
constexpr std::array<std::string_view, 4> kMemberNames = {"sources", "recent", "show_frontmatter", "catalog"};

Result<std::vector<std::string>> string_list(const Json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_string()) return fail(invalid_type(element, "a string"));
    list.push_back(element.get<std::string>());
  }
  return list;
}

// Sets the member at `index` (in written order) from its JSON value.
Status read_member(Settings& settings, std::size_t index, const Json& value) {
  // Index 2 is show_frontmatter. The others are lists: 0 sources, 1 recent, 3 catalog.
  if (index == 2) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    settings.show_frontmatter = value.get<bool>();
    return ok();
  }
  Result<std::vector<std::string>> list = string_list(value);
  if (!list) return fail(list.error());
  std::vector<std::string>& target = index == 0 ? settings.sources : index == 1 ? settings.recent : settings.catalog;
  target = std::move(*list);
  return ok();
}

std::optional<std::size_t> member_index(std::string_view name) {
  const auto found = std::find(kMemberNames.begin(), kMemberNames.end(), name);
  if (found == kMemberNames.end()) return std::nullopt;
  return static_cast<std::size_t>(found - kMemberNames.begin());
}

// Quotes a string as JSON, escaping only what JSON requires; other bytes pass through as they are.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// An empty list is "[]". Otherwise each item goes on its own line, indented four spaces, with the
// closing bracket indented two spaces to sit under the member name.
void append_list(std::string& out, const std::vector<std::string>& list) {
  if (list.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += "    ";
    append_quoted(out, list[i]);
    out += i + 1 < list.size() ? ",\n" : "\n";
  }
  out += "  ]";
}

// The file's bytes when it is a regular file that can be read; nothing otherwise.
std::optional<std::string> read_settings_file(const std::string& path) {
  Result<platform::FileRead> file = platform::read_regular_file(path);
  if (!file) return std::nullopt;
  return std::move(file->bytes);
}

// Why the file at the path may not be replaced, when it holds bytes that this save would lose:
// it cannot be read, or it is no regular file (a link to /dev/null would take the save and keep
// nothing). Bytes that do not load are kept beside it first.
Status keep_what_cannot_load(const std::string& path) {
  // A missing file has nothing to lose. An unreadable one stops the save. One that loads may be
  // replaced. Readable bytes that do not load are copied to the ".bak" file before the save goes
  // ahead.
  const Result<bool> exists = platform::file_exists(path);
  if (!exists) return fail(exists.error());
  if (!*exists) return ok();
  Result<platform::FileRead> old = platform::read_regular_file(path);
  if (!old) {
    // Adds the path only when the error text does not already begin with it.
    const std::string reason = old.error().starts_with(path) ? old.error() : path + " cannot be read: " + old.error();
    return fail("The settings were not saved, so as not to replace what they hold: " + reason);
  }
  if (settings_from_text(old->bytes)) return ok();
  // Never through a link: the backup replaces whatever stands at its name.
  return platform::replace_file_atomically(path + ".bak", old->bytes, {.follow_links = false});
}

}  // namespace

// The configuration folder, then the program's identifier folder, then settings.json. Without a
// known configuration folder there is no path.
Result<std::string> settings_path() {
  const std::optional<fs::path> folder = platform::configuration_folder();
  if (!folder) return fail("unknown path");
  return platform::native_text(*folder / kApplicationIdentifier / "settings.json");
}

Result<std::string> program_state_folder() {
  const std::optional<fs::path> folder = platform::user_state_folder();
  if (!folder) return fail("unknown path");
  return platform::native_text(*folder / kApplicationIdentifier);
}

// In the object form, unknown members are skipped and missing ones keep their defaults. The first
// member of the wrong kind fails the whole read.
Result<Settings> settings_from_json(const Json& value) {
  Settings settings;
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      const std::optional<std::size_t> index = member_index(name);
      if (!index) continue;
      if (Status read = read_member(settings, *index, member); !read) return fail(read.error());
    }
    return settings;
  }
  // In the array form values are positional: [["a"], [], true] sets sources, recent and
  // show_frontmatter, and leaves catalog empty.
  if (value.is_array()) {
    if (value.size() > kMemberNames.size()) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected struct Settings with at most " +
                  std::to_string(kMemberNames.size()) + " elements");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (Status read = read_member(settings, i, value[i]); !read) return fail(read.error());
    }
    return settings;
  }
  return fail(invalid_type(value, "struct Settings"));
}

Result<Settings> settings_from_text(const std::string& text) {
  // The JSON reader rejects invalid UTF-8 itself, but would skip a byte order mark, which is not whitespace.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("expected value at line 1 column 1");

  // The reader keeps only one of two equal keys, so repeated members are caught while it reads.
  std::optional<std::string> repeated;
  // Only known member names are tracked, so a repeated unknown member is not refused.
  std::array<bool, kMemberNames.size()> seen{};
  const Json::parser_callback_t watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 means keys of the top-level object only. Only the first repeat is recorded.
    if (event == Json::parse_event_t::key && depth == 1 && !repeated) {
      const std::string& name = parsed.get_ref<const std::string&>();
      if (const std::optional<std::size_t> index = member_index(name)) {
        if (seen[*index]) repeated = name;
        seen[*index] = true;
      }
    }
    // Returning true keeps every parsed value.
    return true;
  };
  const Result<Json> value = parse_json_text(text, watch_keys);
  if (!value) return fail(value.error());
  // Checked after parsing, so a syntax error is reported first.
  if (repeated) return fail("duplicate field `" + *repeated + "`");
  return settings_from_json(*value);
}

// Writes the members in the same order as kMemberNames, so the text also reads correctly as
// positions.
std::string settings_file_text(const Settings& settings) {
  std::string out = "{\n  \"sources\": ";
  append_list(out, settings.sources);
  out += ",\n  \"recent\": ";
  append_list(out, settings.recent);
  out += ",\n  \"show_frontmatter\": ";
  out += settings.show_frontmatter ? "true" : "false";
  out += ",\n  \"catalog\": ";
  append_list(out, settings.catalog);
  out += "\n}";
  return out;
}

Json settings_to_json(const Settings& settings) {
  Json object = Json::object();
  object["sources"] = settings.sources;
  object["recent"] = settings.recent;
  object["show_frontmatter"] = settings.show_frontmatter;
  object["catalog"] = settings.catalog;
  return object;
}

// A missing path, an unreadable or non-regular file, or text that does not load all give the
// default settings.
Settings load_settings() {
  const Result<std::string> path = settings_path();
  if (!path) return Settings{};
  const std::optional<std::string> bytes = read_settings_file(*path);
  if (!bytes) return Settings{};
  Result<Settings> settings = settings_from_text(*bytes);
  if (!settings) return Settings{};
  return std::move(*settings);
}

Status announce_settings(Host& host, const Settings& settings) {
  return host.settings_changed(settings_to_json(settings));
}

// The order matters: the folder must exist before the replace, and keep_what_cannot_load must run
// before the replace, or unreadable or unloadable bytes would be overwritten.
Status save_settings(const Settings& settings) {
  const Result<std::string> path = settings_path();
  if (!path) return fail(path.error());

  if (Status created = platform::create_folders(platform::native_path(*path).parent_path()); !created) return created;

  if (Status kept = keep_what_cannot_load(*path); !kept) return kept;
  return platform::replace_file_atomically(*path, settings_file_text(settings));
}

}  // namespace penwick
