// The settings loader on any bytes: it never crashes or hangs, and a record it accepts survives a
// write in the file layout and a read, and a trip through the wire form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const penwick::Result<penwick::Settings> read = penwick::settings_from_text(text);
  if (!read) return 0;
  const penwick::Result<penwick::Settings> written = penwick::settings_from_text(penwick::settings_file_text(*read));
  FUZZ_CHECK(written.ok() && *written == *read, "a record read back differently from the file layout");
  const penwick::Result<penwick::Settings> wire = penwick::settings_from_json(penwick::settings_to_json(*read));
  FUZZ_CHECK(wire.ok() && *wire == *read, "a record read back differently from the wire form");
  return 0;
}
