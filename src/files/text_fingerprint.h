#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace penwick {

// The editor page's fingerprint of a text (its length in UTF-16 code units, a colon and a 53-bit
// hash of those units in base 36), computed from the text's UTF-8 bytes, which must be valid.
std::string text_fingerprint(std::string_view utf8);

// The fingerprint of the text of the file at `path` as it stands, refused as read_file refuses.
// The file is read again only when its stamp (device, inode, size, modification and change times)
// differs from the one its last reading here found, or when that stamp was taken so soon after the
// file's last change that another change within the clock's step could have kept it. On Windows,
// whose stat has no change time, the text is always read.
Result<std::string> file_fingerprint(const std::string& path);

}  // namespace penwick
