#include "skills/skill_checks.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <regex>
#include <set>
#include <system_error>

#include "core/text.h"
#include "skills/frontmatter.h"
#include "skills/skill_reader.h"

namespace penwick {
namespace {

constexpr std::array<std::string_view, 6> kKnownKeys = {"name",     "description",   "license",
                                                        "metadata", "allowed-tools", "compatibility"};
constexpr std::array<std::string_view, 2> kReservedWords = {"anthropic", "claude"};

std::size_t char_count(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string curly_quoted(std::string_view text) { return "\u201C" + std::string(text) + "\u201D"; }

// The text split into lines without their line breaks (LF or CR LF).
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

bool is_fence(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line == "---";
}

class Checker {
 public:
  Checker(std::string_view text, const std::filesystem::path& folder) : m_folder(folder) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    m_lines = split_lines(text);
  }

  std::vector<SkillProblem> run() {
    const std::size_t body_start = check_frontmatter();
    check_body(body_start);
    return std::move(m_problems);
  }

 private:
  void add(std::string code, Severity severity, std::string message, int line = 0, std::string field = {}) {
    m_problems.push_back({std::move(code), severity, std::move(message), line, std::move(field)});
  }

  // Checks the block and gives the index of the body's first line.
  std::size_t check_frontmatter() {
    if (m_lines.empty() || !is_fence(m_lines[0])) {
      add("frontmatter-missing", Severity::error,
          "The file does not start with a frontmatter block (a line \"---\", the name and description, and "
          "another \"---\").",
          1);
      return 0;
    }
    std::size_t close = 1;
    while (close < m_lines.size() && !is_fence(m_lines[close])) ++close;
    if (close == m_lines.size()) {
      add("frontmatter-unclosed", Severity::error, "The frontmatter block is never closed by a line \"---\".", 1);
      return m_lines.size();
    }
    std::string block;
    for (std::size_t i = 1; i < close; ++i) {
      block.append(m_lines[i]);
      block.push_back('\n');
    }
    check_keys(block);
    return close + 1;
  }

  // The file line of a mark inside the block (the block starts on line 2).
  static int block_line(const YAML::Mark& mark) { return mark.line < 0 ? 0 : mark.line + 2; }

  void check_keys(const std::string& block) {
    YAML::Node root;
    try {
      root = YAML::Load(block);
    } catch (const YAML::Exception& error) {
      add("frontmatter-invalid", Severity::error, "The frontmatter is not valid YAML: " + error.msg + ".",
          block_line(error.mark));
      return;
    }
    if (!root.IsNull() && !root.IsMap()) {
      add("frontmatter-not-mapping", Severity::error, "The frontmatter must be a list of keys with values.",
          block_line(root.Mark()));
      return;
    }
    std::set<std::string> seen;
    std::optional<YAML::Node> name;
    std::optional<YAML::Node> description;
    for (const auto& member : root) {
      const std::string key = member.first.IsScalar() ? member.first.Scalar() : std::string();
      const int line = block_line(member.first.Mark());
      if (!seen.insert(key).second) {
        add("frontmatter-duplicate-key", Severity::error, "The key " + curly_quoted(key) + " appears more than once.",
            line, key);
        continue;
      }
      if (key == "name") name = member.second;
      if (key == "description") description = member.second;
      if (std::find(kKnownKeys.begin(), kKnownKeys.end(), key) == kKnownKeys.end()) {
        add("unknown-key", Severity::warning,
            curly_quoted(key) +
                " is not a key that skills use (name, description, license, allowed-tools, metadata, compatibility).",
            line, key);
      }
    }
    const std::string name_text = check_name(name);
    const std::string description_text = check_description(description);
    const std::size_t listing = char_count(name_text) + char_count(description_text);
    if (listing > kSkillListingMaxChars) {
      add("listing-too-long", Severity::warning,
          "Name and description together are " + thousands(listing) +
              " characters; a skill listing shows only the first " + thousands(kSkillListingMaxChars) + ".",
          description ? block_line(description->Mark()) : 0, "description");
    }
  }

  // A scalar value's text, or nothing with a problem reported.
  std::optional<std::string> text_of(const std::optional<YAML::Node>& node, std::string_view key) {
    const std::string field(key);
    if (!node) {
      add(field + "-missing", Severity::error, "The frontmatter has no " + field + ".", 0, field);
      return std::nullopt;
    }
    if (!node->IsScalar() && !node->IsNull()) {
      add(field + "-not-text", Severity::error, "The " + field + " must be text.", block_line(node->Mark()), field);
      return std::nullopt;
    }
    std::string text = node->IsNull() ? std::string() : node->Scalar();
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
      add(field + "-empty", Severity::error, "The " + field + " is empty.", block_line(node->Mark()), field);
      return std::nullopt;
    }
    return text;
  }

  std::string check_name(const std::optional<YAML::Node>& node) {
    const std::optional<std::string> name = text_of(node, "name");
    if (!name) return {};
    const int line = block_line(node->Mark());
    const std::size_t length = char_count(*name);
    if (length > kSkillNameMaxChars) {
      add("name-too-long", Severity::error,
          "The name is " + std::to_string(length) + " characters long; at most " + std::to_string(kSkillNameMaxChars) +
              " are allowed.",
          line, "name");
    }
    static const std::regex format("^[a-z0-9]+(-[a-z0-9]+)*$");
    if (!std::regex_match(*name, format)) {
      add("name-format", Severity::error,
          "The name may hold only lower-case letters, digits and single hyphens, with no hyphen at either end.", line,
          "name");
    }
    std::string lower = *name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    for (std::string_view word : kReservedWords) {
      if (lower.find(word) != std::string::npos) {
        add("name-reserved", Severity::error, "The name may not contain the reserved word " + curly_quoted(word) + ".",
            line, "name");
      }
    }
    const std::optional<std::string> folder = skill_folder_name(m_folder);
    if (folder && !folder->empty() && *folder != *name) {
      add("name-folder-mismatch", Severity::error,
          "The name " + curly_quoted(*name) + " differs from the folder's name " + curly_quoted(*folder) +
              "; Claude identifies the skill by its folder.",
          line, "name");
    }
    return *name;
  }

  std::string check_description(const std::optional<YAML::Node>& node) {
    const std::optional<std::string> description = text_of(node, "description");
    if (!description) return {};
    const int line = block_line(node->Mark());
    const std::size_t length = char_count(*description);
    if (length > kSkillDescriptionMaxChars) {
      add("description-too-long", Severity::error,
          "The description is " + thousands(length) + " characters long; at most " +
              thousands(kSkillDescriptionMaxChars) + " are allowed.",
          line, "description");
    }
    if (description->find_first_of("<>") != std::string::npos) {
      add("description-angle-brackets", Severity::error,
          "The description may not contain \u201C<\u201D or \u201C>\u201D.", line, "description");
    }
    return *description;
  }

  void check_body(std::size_t start) {
    if (start >= m_lines.size()) return;
    std::size_t end = m_lines.size();
    // A final line break does not start another line.
    if (end > start && m_lines.back().empty()) --end;
    const std::size_t count = end - start;
    if (count > kSkillBodyMaxLines) {
      add("body-too-long", Severity::warning,
          "The body has " + thousands(count) + " lines; keep it under " + std::to_string(kSkillBodyMaxLines) +
              " and move detail into reference files.",
          static_cast<int>(start + kSkillBodyMaxLines + 1));
    }
    if (!m_folder.empty()) check_links(start, end);
  }

  void check_links(std::size_t start, std::size_t end) {
    static const std::regex inline_link(R"(!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+["'(][^)]*)?\))");
    static const std::regex definition(R"(^ {0,3}\[[^\]]+\]:\s*<?([^\s>]+)>?)");
    static const std::regex bare_path(R"((?:^|[\s`'"(\[])((?:\./)?(?:references|scripts|assets)/[^\s`'"()\[\]]*))");
    std::string_view fence;
    for (std::size_t i = start; i < end; ++i) {
      const std::string_view line = m_lines[i];
      const std::size_t indent = line.find_first_not_of(' ');
      const std::string_view trimmed = indent == std::string_view::npos ? std::string_view() : line.substr(indent);
      if (indent != std::string_view::npos && indent < 4 &&
          (trimmed.substr(0, 3) == "```" || trimmed.substr(0, 3) == "~~~")) {
        if (fence.empty()) {
          fence = trimmed.substr(0, 3);
        } else if (trimmed.substr(0, 3) == fence) {
          fence = {};
        }
        continue;
      }
      if (!fence.empty()) continue;
      // The patterns are costly; most lines hold nothing they could match.
      const bool has_link = line.find("](") != std::string_view::npos || line.find("]:") != std::string_view::npos;
      const bool has_path = line.find("references/") != std::string_view::npos ||
                            line.find("scripts/") != std::string_view::npos ||
                            line.find("assets/") != std::string_view::npos;
      if (!has_link && !has_path) continue;
      const int number = static_cast<int>(i + 1);
      std::set<std::string> targets;
      const std::string text(line);
      for (const std::regex* pattern : {&inline_link, &definition}) {
        if (!has_link) break;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), *pattern); it != std::sregex_iterator(); ++it) {
          targets.insert((*it)[1].str());
        }
      }
      for (auto it = std::sregex_iterator(text.begin(), text.end(), bare_path);
           has_path && it != std::sregex_iterator(); ++it) {
        std::string target = (*it)[1].str();
        while (!target.empty() && std::string_view(".,:;!?").find(target.back()) != std::string_view::npos) {
          target.pop_back();
        }
        targets.insert(target);
      }
      for (const std::string& target : targets) check_target(target, number);
    }
  }

  void check_target(const std::string& written, int line) {
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    if (written.empty() || written[0] == '#' || std::regex_search(written, scheme)) return;
    // Placeholders and patterns name no one file.
    if (written.find_first_of("*?{}$<>|") != std::string::npos) return;
    std::string target = written.substr(0, written.find_first_of("#?"));
    if (target.empty() || target.back() == '/') {
      while (!target.empty() && target.back() == '/') target.pop_back();
      if (target.empty()) return;
    }
    const std::filesystem::path relative(percent_decoded(target));
    const std::filesystem::path normal = relative.lexically_normal();
    if (relative.is_absolute() || target[0] == '/' || (!normal.empty() && *normal.begin() == "..")) {
      add("link-outside", Severity::warning, curly_quoted(written) + " points outside the skill's folder.", line);
      return;
    }
    std::error_code error;
    if (!std::filesystem::exists(m_folder / normal, error)) {
      add("link-missing", Severity::warning, curly_quoted(written) + " points to nothing in the skill's folder.", line);
    }
  }

  std::filesystem::path m_folder;
  std::vector<std::string_view> m_lines;
  std::vector<SkillProblem> m_problems;
};

}  // namespace

std::vector<SkillProblem> check_skill_text(std::string_view text, const std::filesystem::path& folder) {
  return Checker(text, folder).run();
}

Result<std::vector<SkillProblem>> check_skill_file(const std::filesystem::path& skill_md) {
  const std::optional<SkillFileText> file = read_skill_text(skill_md);
  if (!file) return fail("Could not read " + path_text(skill_md) + " as UTF-8 text.");
  return check_skill_text(file->text, skill_md.parent_path());
}

Json to_json(const std::vector<SkillProblem>& problems) {
  Json list = Json::array();
  for (const SkillProblem& problem : problems) {
    Json item = Json::object();
    item["code"] = problem.code;
    item["severity"] = problem.severity == Severity::error ? "error" : "warning";
    item["message"] = problem.message;
    item["line"] = problem.line;
    item["field"] = problem.field;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace penwick
