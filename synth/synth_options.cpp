// Parsing of the synthetic-cast option texts; ranges are checked by check_synth_params.
#include "synth/synth_options.h"

#include <charconv>
#include <cmath>

namespace {

// The whole text as a finite number.
bool parse_number(const std::string& text, double& value) {
  // The whole text must be consumed, so trailing characters and an empty text fail, and the
  // isfinite test also turns away the infinities and NaN that from_chars can read.
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && std::isfinite(value);
}

// Comma-separated fields; an empty text gives one empty field.
std::vector<std::string> split_fields(const std::string& text) {
  // Starting with one field means "a,,b" gives three fields, the middle one empty, and a trailing
  // comma leaves an empty last field; the callers then reject these as numbers.
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

namespace {

// "TOP:VALUE,..." into layers whose value is the member `value`; `what` names a layer and
// `form` the expected text in messages. The parsed layers are checked in params.*list (with the
// fast thermistor on).
template <typename Tlayer>
std::string parse_layers(const std::string& text, double Tlayer::*value, const char* what,
                         const char* form, std::vector<Tlayer> Tsynthparams::*list,
                         std::vector<Tlayer>& layers) {
  // Layers are gathered here and moved out only after the check, so `layers` stays unchanged on
  // any error.
  std::vector<Tlayer> parsed;
  for (const std::string& field : split_fields(text)) {
    const std::size_t colon = field.find(':');
    Tlayer layer;
    // For "20:1e-8" the colon is at 2, giving top 20 and value 1e-8; a field without a colon, or
    // with either side not a whole number, stops at that field, numbered from 1.
    if (colon == std::string::npos || !parse_number(field.substr(0, colon), layer.top) ||
        !parse_number(field.substr(colon + 1), layer.*value)) {
      return std::string(what) + " " + std::to_string(parsed.size() + 1) + " \"" + field +
             "\" is not " + form;
    }
    parsed.push_back(layer);
  }
  Tsynthparams check;
  // The check refuses chi layers without the fast thermistor, so ntc is switched on for the check.
  check.ntc = true;
  check.*list = parsed;
  std::string msg = check_synth_params(check);
  if (msg.empty()) layers = std::move(parsed);
  return msg;
}

}  // namespace

std::string parse_synth_profile(const std::string& text, std::vector<Tsynthlayer>& layers) {
  return parse_layers(text, &Tsynthlayer::epsilon, "profile layer", "TOP:EPSILON (e.g. 20:1e-8)",
                      &Tsynthparams::layers, layers);
}

std::string parse_synth_chi_profile(const std::string& text, std::vector<Tchilayer>& layers) {
  return parse_layers(text, &Tchilayer::chi, "chi layer", "TOP:CHI (e.g. 20:1e-8)",
                      &Tsynthparams::chi_layers, layers);
}

std::string parse_synth_vibration(const std::string& text, double& amplitude,
                                  std::vector<double>& lines) {
  // Without a colon, substr(0, npos) is the whole text, so "0.5" is an amplitude alone; "0.5:"
  // gives one empty frequency field, which fails.
  const std::size_t colon = text.find(':');
  Tsynthparams check;
  if (!parse_number(text.substr(0, colon), check.vibration) || !(check.vibration > 0.0))
    return "vibration \"" + text + "\": amplitude must be a number greater than 0 (m/s^2)";
  if (colon != std::string::npos) {
    for (const std::string& field : split_fields(text.substr(colon + 1))) {
      double f = 0.0;
      if (!parse_number(field, f)) return "vibration frequency \"" + field + "\" is not a number";
      check.vibration_lines.push_back(f);
    }
  }
  // The frequencies are checked against the fs of a default Tsynthparams, not the cast's own.
  std::string msg = check_synth_params(check);
  if (msg.empty()) {
    amplitude = check.vibration;
    lines = std::move(check.vibration_lines);
  }
  return msg;
}

std::string parse_synth_probe_k0(const std::string& text, std::vector<double>& values) {
  Tsynthparams check;
  // An empty text is one empty field and fails, so at least one value is needed; the check refuses
  // more than two.
  for (const std::string& field : split_fields(text)) {
    double v = 0.0;
    if (!parse_number(field, v)) return "probe response k0 \"" + field + "\" is not a number";
    check.probe_k0.push_back(v);
  }
  std::string msg = check_synth_params(check);
  if (msg.empty()) values = std::move(check.probe_k0);
  return msg;
}
