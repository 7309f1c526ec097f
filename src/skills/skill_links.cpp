#include "skills/skill_links.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

namespace penwick {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first position at or after `from` whose character passes a test (the line's end when none
// does). Positions asked for only grow, so a run of characters is looked at once however many
// links begin inside it: each scan below stays linear in the line's length.
template <typename Test>
class NextWhere {
 public:
  NextWhere(std::string_view line, Test test) : m_line(line), m_test(test) {}

  std::size_t at_or_after(std::size_t from) {
    if (m_searched && from >= m_from && from <= m_found) return m_found;
    std::size_t k = from;
    while (k < m_line.size() && !m_test(m_line[k])) ++k;
    m_searched = true;
    m_from = from;
    m_found = k;
    return k;
  }

 private:
  std::string_view m_line;
  Test m_test;
  bool m_searched = false;
  std::size_t m_from = 0;
  std::size_t m_found = 0;
};

struct InlineScan {
  explicit InlineScan(std::string_view text)
      : line(text),
        target_stop(text, [](char c) { return c == ')' || c == '>' || is_space(c); }),
        after_open(text, [](char c) { return !is_space(c); }),
        after_target(text, [](char c) { return !is_space(c); }),
        close(text, [](char c) { return c == ')'; }) {}

  std::string_view line;
  NextWhere<bool (*)(char)> target_stop;
  // Each kind of position is asked for in its own growing order, so each has its own finder.
  NextWhere<bool (*)(char)> after_open;
  NextWhere<bool (*)(char)> after_target;
  NextWhere<bool (*)(char)> close;
};

struct InlineLink {
  std::string_view target;
  std::size_t end = 0;  // just after the closing ")"
};

// The inline link whose "](" stands at `open` (the "]"), when the rest of the line makes one:
// optional white space, the target (in angle brackets or not), and ")" at once or after white
// space and a title that opens with a quote or a parenthesis.
std::optional<InlineLink> inline_link_at(InlineScan& scan, std::size_t open) {
  const std::string_view line = scan.line;
  const std::size_t i = scan.after_open.at_or_after(open + 2);
  if (i >= line.size()) return std::nullopt;
  std::size_t start = i;
  std::size_t end = 0;
  if (line[i] == '<') {
    end = scan.target_stop.at_or_after(i + 1);
    // "<" followed by nothing that could be a target is itself the target.
    if (end > i + 1) start = i + 1;
  } else {
    end = scan.target_stop.at_or_after(i);
    if (end == i) return std::nullopt;
  }
  std::size_t k = end;
  if (k < line.size() && line[k] == '>') ++k;
  if (k < line.size() && line[k] == ')') return InlineLink{line.substr(start, end - start), k + 1};
  if (k >= line.size() || !is_space(line[k])) return std::nullopt;
  k = scan.after_target.at_or_after(k);
  if (k >= line.size() || (line[k] != '"' && line[k] != '\'' && line[k] != '(')) return std::nullopt;
  const std::size_t close = scan.close.at_or_after(k + 1);
  if (close >= line.size()) return std::nullopt;
  return InlineLink{line.substr(start, end - start), close + 1};
}

void inline_links(std::string_view line, std::vector<std::string_view>& out) {
  InlineScan scan(line);
  std::size_t done = 0;  // matches never overlap: the next one starts after this
  std::size_t open = line.find("](");
  while (open != std::string_view::npos) {
    // A "[" after the last "]" (and after the last match) makes "…](" the end of a link text.
    bool has_text = false;
    for (std::size_t k = open; k > done;) {
      --k;
      if (line[k] == ']') break;
      if (line[k] == '[') {
        has_text = true;
        break;
      }
    }
    std::optional<InlineLink> link;
    if (has_text) link = inline_link_at(scan, open);
    if (link) {
      out.push_back(link->target);
      done = link->end;
      open = line.find("](", done);
    } else {
      open = line.find("](", open + 1);
    }
  }
}

void link_definition(std::string_view line, std::vector<std::string_view>& out) {
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || line[i] != '[') return;
  const std::size_t close = line.find(']', i + 1);
  if (close == std::string_view::npos || close == i + 1 || close + 1 >= line.size() || line[close + 1] != ':') return;
  std::size_t k = close + 2;
  while (k < line.size() && is_space(line[k])) ++k;
  const auto run_end = [&](std::size_t from) {
    std::size_t e = from;
    while (e < line.size() && line[e] != '>' && !is_space(line[e])) ++e;
    return e;
  };
  std::size_t start = k;
  if (k < line.size() && line[k] == '<' && run_end(k + 1) > k + 1) start = k + 1;
  const std::size_t end = run_end(start);
  if (end > start) out.push_back(line.substr(start, end - start));
}

constexpr std::array<std::string_view, 3> kBundleFolders = {"references/", "scripts/", "assets/"};

bool ends_bare_path(char c) {
  return is_space(c) || c == '`' || c == '\'' || c == '"' || c == '(' || c == ')' || c == '[' || c == ']';
}

// The length of "./"? "references/" (or scripts, assets) at the position, or 0.
std::size_t bundle_prefix(std::string_view line, std::size_t at) {
  const std::size_t dot = line.substr(at, 2) == "./" ? 2 : 0;
  for (std::string_view folder : kBundleFolders) {
    if (line.substr(at + dot, folder.size()) == folder) return dot + folder.size();
  }
  return 0;
}

void bare_paths(std::string_view line, std::vector<std::string_view>& out) {
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t start = std::string_view::npos;
    if (i == 0 && bundle_prefix(line, 0) > 0) {
      start = 0;
    } else if ((is_space(line[i]) || line[i] == '`' || line[i] == '\'' || line[i] == '"' || line[i] == '(' ||
                line[i] == '[') &&
               bundle_prefix(line, i + 1) > 0) {
      start = i + 1;
    }
    if (start == std::string_view::npos) {
      ++i;
      continue;
    }
    std::size_t end = start + bundle_prefix(line, start);
    while (end < line.size() && !ends_bare_path(line[end])) ++end;
    std::string_view path = line.substr(start, end - start);
    while (!path.empty() && std::string_view(".,:;!?").find(path.back()) != std::string_view::npos) {
      path.remove_suffix(1);
    }
    out.push_back(path);
    i = end;
  }
}

}  // namespace

bool starts_with_scheme(std::string_view text) {
  if (text.empty() || !is_ascii_letter(text[0])) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return true;
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '.' && c != '-') return false;
  }
  return false;
}

std::vector<std::string> link_targets(std::string_view line) {
  std::vector<std::string_view> found;
  const bool has_link = line.find("](") != std::string_view::npos || line.find("]:") != std::string_view::npos;
  if (has_link) {
    inline_links(line, found);
    link_definition(line, found);
  }
  if (std::any_of(kBundleFolders.begin(), kBundleFolders.end(),
                  [&](std::string_view folder) { return line.find(folder) != std::string_view::npos; })) {
    bare_paths(line, found);
  }
  std::vector<std::string> targets;
  std::unordered_set<std::string_view> seen;
  for (std::string_view target : found) {
    if (seen.insert(target).second) targets.emplace_back(target);
  }
  return targets;
}

}  // namespace penwick
