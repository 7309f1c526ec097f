#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace penwick {

// Where a pasted or dropped image is written: a free file in the document's folder, the folder
// found by this system's rules for paths, and the link the document writes to it.
struct ImagePlace {
  std::string folder;
  std::string path;
  std::string link;  // the file's name as a Markdown link destination
};

// The name an image file gets for `name` as the page was given it: line breaks and other control
// characters become spaces and separators (either kind) dashes, so that every name links.
std::string image_file_name(std::string_view name);

// The file's name as a link destination that CommonMark and the program's own file links read back
// as the name: spaces, brackets, '%', '#' and '?' percent-escaped.
std::string image_link(std::string_view file_name);

// Refuses an image that holds nothing (a pipe or device dropped as a file) or more than the
// program reads whole; else where it goes beside `document`, or nothing for a document not yet saved.
Result<std::optional<ImagePlace>> place_image(const std::optional<std::string>& document, std::string_view name,
                                              std::uint64_t size);

}  // namespace penwick
