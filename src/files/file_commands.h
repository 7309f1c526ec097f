#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "core/host.h"
#include "core/result.h"
#include "files/pending_file.h"

namespace penwick {

// The whole file as text, exactly as stored (a byte order mark included). Only regular files of up
// to kMaxReadBytes are read; anything else is refused without waiting on it.
Result<std::string> read_file(const std::string& path);

// Replaces the file's contents atomically with these bytes; the folder must exist.
Status write_file(const std::string& path, const std::string& contents);
Status write_binary(const std::string& path, const std::vector<std::uint8_t>& data);

std::optional<std::string> take_pending_file(PendingFile& pending);

// Hands a web or mail address to the system's opener; anything else is dropped, and so are the
// attachment fields of a mail address. Never fails.
void open_external(Host& host, const std::string& url);

// Whether open_external passes this address on: http:, https: and mailto: only.
bool is_external_address(const std::string& url);

// A mailto: address without the fields that would make the mail program attach files ("attach",
// "attachment" and the like, in any letter case, also percent-encoded); other addresses unchanged.
std::string without_attachments(const std::string& url);

// read_file, file_fingerprint, write_file, write_binary, free_file_name, place_image, take_pending_file (of `pending`),
// watch_file and open_external.
std::vector<CommandDef> file_commands(PendingFile& pending);

}  // namespace penwick
