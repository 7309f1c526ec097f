#include "platform/path.h"

namespace penwick::platform {

std::string join(std::string_view folder, std::string_view name) {
  return native_text(native_path(folder) / native_path(name));
}

}  // namespace penwick::platform
