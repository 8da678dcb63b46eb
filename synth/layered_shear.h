// Shear-stage output of a cast through layers of known dissipation rate, for tests and
// benchmarks of the dissipation stage.
//
//   Tlayered_cast cast = make_layered_shear_cast(params);
//
// gives what the shear stage hands on for a probe falling at the constant params.speed [m/s]
// through layers params.layer_eps [W/kg] of params.layer_thickness metres each, at 12 degC:
// "press" [dbar] (one dbar taken as one metre, from 5 dbar), one shear column "Shear<p>" [1/s]
// per entry of params.probe_gain (independent synth_shear_series realisations per layer, times
// the gain: a gain of 3 is a probe whose stated sensitivity is a third of its true one), "temp",
// "cond", "vel", "Time" and "pshear" (small white noise).
#pragma once

#include <cstdint>
#include <vector>

#include "dataset/opd_data.h"

struct Tlayered_params {
  double speed = 0.7;                            // m/s
  double fs = 1024.0;                            // Hz
  double layer_thickness = 10.0;                 // m
  std::vector<double> layer_eps = {1e-8, 1e-7};  // W/kg, top down
  std::vector<double> probe_gain = {1.0, 1.0};
  std::uint64_t seed = 1;
};

struct Tlayered_cast {
  Topddata data;
  double top = 5.0;  // pressure of the first layer's top [dbar]
};

Tlayered_cast make_layered_shear_cast(const Tlayered_params& params);
// Index of the layer holding pressure `press` when it lies at least `margin` dbar inside one,
// else -1.
int layer_inside(const Tlayered_params& params, const Tlayered_cast& cast, double press,
                 double margin);
