#pragma once

#include <string>

namespace penwick::platform {

// A fresh temporary name for a file beside the one being replaced: ".penwick-<ten letters>.tmp".
std::string temporary_name();

}  // namespace penwick::platform
