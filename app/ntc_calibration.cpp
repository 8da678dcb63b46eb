#include "app/ntc_calibration.h"

#include <algorithm>
#include <cmath>
#include <cfenv>
#include <cstdint>
#include <utility>

#include "dataset/text_rules.h"
#include "files/data_file.h"
#include "files/mrd_header.h"
#include "files/mrd_reader.h"

namespace {

constexpr int raw_words = 65536;

// The table of one sensor; false when fewer than two words give distinct finite temperatures.
bool counts_of(const Tsensorconf& sensor, std::int32_t offset, Tntc_counts& out) {
  // A calibration that fails for some words (a logarithm of counts at or below 0) gives NaN
  // there: no floating-point fault may leave this check.
  std::fexcept_t before;
  std::fegetexceptflag(&before, FE_ALL_EXCEPT);
  auto temperature = [&](int word) {
    return convert_raw(sensor, offset, static_cast<std::uint16_t>(word));
  };
  int first = -1, last = -1;
  for (int word = 0; word < raw_words; ++word) {
    if (!std::isfinite(temperature(word))) continue;
    if (first < 0) first = word;
    last = word;
  }
  if (first < 0 || last <= first) {
    std::fesetexceptflag(&before, FE_ALL_EXCEPT);
    return false;
  }
  std::vector<std::pair<double, double>> entries;
  for (int word = first; word < last; word += ntc_table_stride) {
    const double t = temperature(word), next = temperature(word + 1);
    if (!std::isfinite(t) || !std::isfinite(next) || next == t) continue;
    entries.emplace_back(t, std::fabs(next - t));
  }
  std::fesetexceptflag(&before, FE_ALL_EXCEPT);
  if (entries.size() < 2) return false;
  std::sort(entries.begin(), entries.end());
  out = {};
  for (const auto& [t, step] : entries) {
    if (!out.temperature.empty() && !(t > out.temperature.back())) continue;
    out.temperature.push_back(t);
    out.step.push_back(step);
  }
  out.saturated_low = temperature(first);
  out.saturated_high = temperature(last);
  return out.temperature.size() >= 2;
}

}  // namespace

std::string thermistor_counts(const std::string& file, const std::string& ntc_names,
                              std::vector<Tntc_counts>& counts) {
  const std::vector<std::string> names = split_comma_text(ntc_names);
  counts.assign(names.size(), Tntc_counts{});
  if (!is_mrd_file(file)) return "";
  Tmrdconf conf;
  init_mrdconf(conf);
  std::string msg;
  try {
    read_mrd_header(file, conf, msg);
  } catch (const Tmrd_probe_error&) {
    msg = "refused";
  }
  std::string cause;
  if (msg.empty()) {
    for (std::size_t e = 0; e < names.size() && cause.empty(); ++e) {
      const auto sensor = std::find_if(conf.sensors.begin(), conf.sensors.end(),
                                       [&](const Tsensorconf& s) { return same_text(s.name, names[e]); });
      if (sensor == conf.sensors.end()) continue;
      if (!counts_of(*sensor, conf.converteroffset, counts[e]))
        cause = "thermistor channel \"" + names[e] +
                "\": its calibration gives no temperature from the counts (check the "
                "coefficients of its sensor line)";
    }
  }
  free_mrdconf(conf);
  return cause;
}
