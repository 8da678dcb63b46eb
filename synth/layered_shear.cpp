// Layered shear casts: one stationary synthetic series per probe and layer.
#include "synth/layered_shear.h"

#include <cmath>
#include <random>

#include "synth/shear_series.h"

namespace {

constexpr double layer_temperature = 12.0;  // degC

}  // namespace

Tlayered_cast make_layered_shear_cast(const Tlayered_params& params) {
  Tlayered_cast cast;
  Topddata& data = cast.data;
  init_opddata(data);
  // Rows per layer, truncated: the defaults give 10 / 0.7 * 1024 = 14628.57, so 14628 rows.
  const int layer_rows = static_cast<int>(params.layer_thickness / params.speed * params.fs);
  const int layers = static_cast<int>(params.layer_eps.size());
  const int n = layer_rows * layers;
  const int probes = static_cast<int>(params.probe_gain.size());
  // Column order is press at 0, Shear1..ShearP at 1..P, then temp, cond, vel, Time and pshear at
  // P+1..P+5. The index arithmetic below relies on it.
  insert_column(data, 0, "press", column_numeric, "dbar");
  for (int p = 0; p < probes; ++p) {
    insert_column(data, data.col_count, "Shear" + std::to_string(p + 1), column_numeric, "1/s");
  }
  for (const char* name : {"temp", "cond", "vel", "Time", "pshear"}) {
    insert_column(data, data.col_count, name, column_numeric, "");
  }
  append_lines(data, n);
  for (int i = 0; i < n; ++i) {
    const double t = i / params.fs;
    // Pressure rises linearly from cast.top at the constant speed, one dbar per metre.
    data.columns[0].values[i] = cast.top + params.speed * t;
    data.columns[probes + 1].values[i] = layer_temperature;
    data.columns[probes + 2].values[i] = 40.0;
    data.columns[probes + 3].values[i] = params.speed;
    data.columns[probes + 4].values[i] = t;
  }
  for (int p = 0; p < probes; ++p) {
    std::vector<double>& shear = data.columns[p + 1].values;
    for (int l = 0; l < layers; ++l) {
      const std::vector<double> part =
          synth_shear_series(layer_rows, params.fs, params.speed, params.layer_eps[l],
                             layer_temperature, params.seed * 1000 + l * 16 + p);
      for (int i = 0; i < layer_rows; ++i) {
        // Layer l fills rows l * layer_rows up to the next layer's first row.
        shear[static_cast<std::size_t>(l) * layer_rows + i] = params.probe_gain[p] * part[i];
      }
    }
  }
  std::mt19937_64 engine(params.seed);
  std::vector<double>& pseudo = data.columns[probes + 5].values;
  // Values are filled in pairs; with an odd n the last pseudo value is not set by this loop.
  for (int i = 0; i + 1 < n; i += 2) normal_pair(engine, pseudo[i], pseudo[i + 1]);
  for (double& v : pseudo) v *= 0.01;
  return cast;
}

// Example: top 5, thickness 10, press 17 gives depth 12, layer 1, within 2. A margin of 1 returns
// 1 and a margin of 3 returns -1. Pressure above the top gives layer -1.
int layer_inside(const Tlayered_params& params, const Tlayered_cast& cast, double press,
                 double margin) {
  const double depth = press - cast.top;
  const int layer = static_cast<int>(std::floor(depth / params.layer_thickness));
  if (layer < 0 || layer >= static_cast<int>(params.layer_eps.size())) return -1;
  const double within = depth - layer * params.layer_thickness;
  return within >= margin && within <= params.layer_thickness - margin ? layer : -1;
}
