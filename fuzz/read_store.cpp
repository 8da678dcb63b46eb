// Any bytes as the settings store, read as a start reads it: load_settings never crashes or
// hangs, and a store that parses formats into text that parses to the same keys and values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/registry.h"
#include "app/settings.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Tfuzz_input_file file(".reg");
  if (!file.write(data, size)) return 0;
  Tsettings settings;
  std::string warning;
  load_settings(settings, file.path, warning);

  Tregistry parsed;
  std::string msg;
  if (!reg_parse(std::string_view(reinterpret_cast<const char*>(data), size), parsed.keys, msg))
    return 0;
  const std::string formatted = reg_format(parsed);
  Tregistry again;
  if (!reg_parse(formatted, again.keys, msg) || reg_format(again) != formatted) std::abort();
  return 0;
}
