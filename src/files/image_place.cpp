/*
 * Decides where a pasted or dropped image goes. place_image checks the size first, then asks
 * free_file_name for an unused path in the document's folder under a name cleaned by
 * image_file_name. image_link then escapes the name actually chosen into the link the document
 * writes.
 */
#include "files/image_place.h"

#include "files/free_file_name.h"
#include "platform/path.h"
#include "platform/read_limit.h"

namespace penwick {

std::string image_file_name(std::string_view name) {
  std::string kept;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes become spaces and separators or forbidden characters become '-'. For example,
    // "\n cat/dog.png " turns into "  cat-dog.png " and, after trimming, into "cat-dog.png".
    if (byte < 0x20 || byte == 0x7f)
      kept += ' ';
    else if (c == '/' || c == '\\' || platform::kCharactersNotInNames.find(c) != std::string_view::npos)
      kept += '-';
    else
      kept += c;
  }
  const std::size_t first = kept.find_first_not_of(' ');
  // A name that is empty or all spaces falls back to "image.png", and so do "." and "..".
  if (first == std::string::npos) return "image.png";
  kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
  if (kept == "." || kept == "..") return "image.png";
  return kept;
}

std::string image_link(std::string_view file_name) {
  static constexpr std::string_view kEscaped = " ()<>%#?";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string link;
  for (const char c : file_name) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable. For example, "my (1).png"
    // becomes "my%20%281%29.png".
    if (kEscaped.find(c) == std::string_view::npos && byte >= 0x20 && byte != 0x7f) {
      link += c;
      continue;
    }
    link += '%';
    link += kHex[byte >> 4];
    link += kHex[byte & 0xf];
  }
  return link;
}

Result<std::optional<ImagePlace>> place_image(const std::optional<std::string>& document, std::string_view name,
                                              std::uint64_t size) {
  // The size checks come before the document check, so an unsaved document still gets these errors
  // rather than null.
  if (size == 0) return fail("the dropped item holds no bytes, so there is no image to keep");
  if (size > platform::kMaxReadBytes) {
    return fail("the image is too large (" + platform::size_text(size) + "); images of up to " +
                platform::size_text(platform::kMaxReadBytes) + " are kept");
  }
  if (!document) return std::optional<ImagePlace>();
  const std::string folder = platform::native_text(platform::native_path(*document).parent_path());
  Result<std::string> path = free_file_name(folder, image_file_name(name));
  if (!path) return fail(path.error());
  // The link is built from the free name actually found, such as "image-2.png", not from the name
  // asked for.
  const std::string file_name = platform::native_text(platform::native_path(*path).filename());
  return std::optional<ImagePlace>(ImagePlace{folder, std::move(*path), image_link(file_name)});
}

}  // namespace penwick
