#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "core/host.h"
#include "core/json.h"
#include "core/result.h"

namespace penwick {

// How the editor shows its text: a size in percent of its own, and the families of its body and
// code fonts (empty: the page's own). Remembered in view.json, beside the theme.
struct EditorView {
  int text_size = 100;
  std::string body_font;
  std::string code_font;

  bool operator==(const EditorView&) const = default;
};

// The sizes Zoom In and Zoom Out step through; 100 is Actual Size.
inline constexpr int kTextSizes[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};

// The kept view; a missing, damaged or out-of-range member counts as the default.
EditorView load_editor_view();

Status save_editor_view(const EditorView& view);

// The view's wire form: {"text_size":100,"body_font":"","code_font":""}.
Json editor_view_to_json(const EditorView& view);

// A change as a page asks it: any of the three members, each checked (a size among kTextSizes, a
// family name without quotes, backslashes, semicolons, braces or control characters).
struct EditorViewChange {
  std::optional<int> text_size;
  std::optional<std::string> body_font;
  std::optional<std::string> code_font;
};
Result<EditorViewChange> editor_view_change_from_json(const Json& value);

// Keeps the change and tells every page ("editor-view-changed" with the whole view), even when it
// could not be kept.
Status change_editor_view(Host& host, const EditorViewChange& change);

// Zoom In (+1), Zoom Out (-1) and Actual Size (0): the next size of kTextSizes, or 100.
Status zoom_editor(Host& host, int step);

// get_editor_view (the view and the text sizes there are), set_editor_view and list_font_families.
std::vector<CommandDef> editor_view_commands();

}  // namespace penwick
