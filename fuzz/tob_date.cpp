// Any text as a TOB header date: parse_tob_date_time returns a finite day count or raises
// its conversion error, nothing else.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/date_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    if (!std::isfinite(parse_tob_date_time(text))) std::abort();
  } catch (const Tdate_conversion_error&) {
  }
  return 0;
}
