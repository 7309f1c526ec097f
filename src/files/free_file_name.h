#pragma once

#include <string>

#include "core/result.h"

namespace penwick {

// A path in `folder` for a new file named after `name` ("image.png") that names nothing yet:
// the name itself, else "image-2.png", "image-3.png"… `name` must be a plain file name.
Result<std::string> free_file_name(const std::string& folder, const std::string& name);

}  // namespace penwick
