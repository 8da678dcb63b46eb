// Any text as an MRD header date: parse_mrd_date_time never throws, reports an error code
// from 0 to 3 and returns a finite day count.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/date_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int error = -1;
  const double value = parse_mrd_date_time(text, error);
  if (error < 0 || error > 3 || !std::isfinite(value) || (error == 1 && value != 0.0)) std::abort();
  return 0;
}
