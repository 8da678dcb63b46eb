// Synthetic profiler casts whose dissipation profile is known.
//
//   Tsynthcast cast = make_synthetic_cast(params);
//
// gives the dataset a reader would deliver for one recording of a microstructure profiler
// (calibrated physical values, one row per sample at params.fs) together with the true
// dissipation rate along the cast. Used by `quenor-cli synth`, the demo, the whole-chain tests
// and the benchmarks.
//
// Columns, named as the default processing settings expect:
//   "press" [dbar]  mode 0 starts at ~0.3 dbar, reaches the fall speed within ~5 s (time
//                   constant 1.5 s) and falls at ~speed with fluctuations of a few per cent;
//                   mode 1 starts at rest at speed * duration + 2 dbar and rises the same way;
//                   mode 2 stays near 20 dbar with slow sub-metre undulations.
//                   One dbar is taken as one metre, as the shear stage does.
//   "temp" [°C], "cond" [mS/cm]  a thermocline near 35 m (~18 °C above, ~7 °C below) with
//                   small fine structure; the conductivity is solved from a salinity profile of
//                   34.3 to 34.9 psu, so salinity(cond, temp, press) gives it back.
//   "she1", "she2" [raw]  the raw signals of two shear probes: independent realisations of
//                   synth_shear_series at the local dissipation rate, speed and temperature
//                   (blocks of 1024 samples cross-faded so the variance stays stationary),
//                   integrated so that the shear stage's conversion
//                       shear = d raw/dt * 2.9426644e-6 / (density * sensitivity * v^2)
//                   with density 1024 kg/m^3 and sensitivity 0.003 (the default settings) and
//                   v the local speed gives the series back (synth/probe_signal.h). The
//                   integral leaks below 0.02 Hz to keep the raw signal bounded; that is far
//                   below the fitted band.
//   "acc" [m/s²]    the profiler's own acceleration, a 37.3 Hz vibration and white noise.
//   "vel" [m/s]     mode 2 only: a speed sensor along the track (positive). The towed mode needs
//                   the velocity sensor setting "vel", since an empty one drops the column.
//   "fluo" [µg/l]   a fluorescence channel with a deep maximum, for pass-through tests.
//   "incx", "incy" [°], "bat" [V]  housekeeping channels.
// Units are 8-bit (Windows-1252) texts.
//
// True profile: log10 of the dissipation rate changes in layers 6 to 14 m thick, each layer a
// value between 1e-9 and 1e-6 W/kg at least 0.8 decades from its neighbour, with smooth
// (tanh, 0.75 m) transitions; the coordinate is the pressure in modes 0 and 1 and the distance
// along the track [m] from the first sample in mode 2. The layers depend on the seed, unless
// params.layers gives them: layer i then holds layers[i].epsilon from layers[i].top down to the
// next layer's top (the first layer also above its top, the last below), with the same
// transitions.
//
// Contamination (only when asked for; without it the cast is the same as without these fields):
//   vibration   the body vibrates with acceleration a(t) [m/s^2]: a sine of amplitude
//               params.vibration at each of params.vibration_lines [Hz] (random phases); with no
//               lines given, at default_vibration_lines plus broadband noise of rms
//               params.vibration / 2 from a second-order band-pass for 20..120 Hz (its skirts
//               reach beyond the band, 6 dB per octave). The acceleration sensor records
//               a(t) on top of its usual signal. The probes move with the body, so a(t) adds
//               its velocity to the flow they sense: both probes' shear gains
//               vibration_transfer * a(t) / v (v the speed through the water), the same as
//               the pseudo-shear a / v the shear stage computes from the acceleration, before
//               it is integrated into the raw signal. So in the converted shear the vibration
//               is vibration_transfer times the vibration's pseudo-shear.
//   spikes      params.spikes_per_minute short spikes per minute in the shear, as from
//               plankton hits: each hits one probe (chosen at random) as a Gaussian pulse of
//               width (standard deviation) spike_width seconds, at least one sample, of random
//               sign and of spike_size times the probe's turbulent shear rms within 0.5 s of
//               it. They are spread evenly: the recording is cut into equal slots, one per
//               spike, and each spike lies in the middle half of its slot.
//
// The instrument (only when asked for; without it the cast is the ideal one it always was):
//   probe_k0    the probes average the flow over their tips: each block's spectrum is
//               multiplied by 1 / (1 + (k / probe_k0)^2) before it is sampled.
//               One value serves both probes; two give each probe its own.
//   aa_cutoff   the electronics filter each probe signal against aliasing with an
//               aa_filter_order-pole Butterworth low-pass at aa_cutoff Hz (synth/probe_signal.h).
//   shear_noise white noise of shear_noise [1/s rms] on each probe's shear (an independent
//               series per probe), added after the anti-aliasing filter as the sampling
//               electronics add it: the conversion gives it back white, times the differencing
//               gain, up to half the sampling frequency.
//   With any of them, the probe signal is the exact integral of the shear (Tprobe_integral::exact),
//   so that the conversion gives back the band-limited shear except for the differencing gain;
//   the ideal cast keeps the sum of the samples, which reads 3 % more power at 100 Hz.
// The fast thermistor (only with params.ntc; without it the cast is the same as without these
// fields):
//   "ntc" [degC]    a fast thermistor beside the CTD (recorded in the MRD file through a
//               Steinhart-Hart "shh" calibration of 16-bit words, as "temp" is): the background
//               temperature plus temperature microstructure whose gradient spectrum is the
//               model's (Kraichnan form, numerics/temperature_spectrum.h) for the local chi and
//               the k_B of the local epsilon (sea water's nu and kappa at the local temperature,
//               salinity and pressure), at the local speed: cross-faded blocks of
//               synth_gradient_series (synth/temperature_series.h), already seen through the
//               thermistor (ntc_poles poles, tau = ntc_tau ms (U / 1 m/s)^ntc_tau_exp), summed
//               into temperature (leaking below 0.02 Hz), through the anti-aliasing filter when
//               aa_cutoff is set, plus white electronic noise of ntc_noise K rms. The chi profile
//               has layers like the epsilon profile: params.chi_layers, or drawn from the seed
//               between 1e-10 and 1e-6 K^2/s (a stream of its own, so the rest of the cast stays
//               as without the thermistor). The truth table gains chi columns.
// What was added is listed in Tsynthcast::truth_header and written above the truth table.
// Everything is a deterministic function of the parameters (mt19937_64 and Box-Muller of its
// own, no library distributions).
//
// Yo-yo casts (params.casts > 1, modes 0 and 1): the recording is cut into `casts` equal cycles.
// In each the profiler profiles at `speed` for cycle_profiling of the cycle less cycle_pause, is
// hauled back at yoyo_haul_factor times the speed until it is near its start depth again, and
// waits there for the next cycle; speed changes follow a first-order lag of 1.5 s. The probes
// record turbulence only while the profiler moves in the profiling direction (the haul adds no
// shear). Each cast has layers of its own drawn from the seed (or the given layers), so every
// cast has its own truth; the legs where it profiles are listed in Tsynthcast::legs and the
// truth header ("casts=N cycle=S haul=V legs=START-END,...", seconds from the first sample).
//
// What the processing recovers (measured in tests/synth/): the section estimate hands a
// frequency spectrum to the fit without a factor |v|, so it reads about eps * |v|^(-3/2); the
// whole chain's "epsilon" follows the true profile within the factor stated in those tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/opd_data.h"

// One layer of a given dissipation profile.
struct Tsynthlayer {
  double top = 0.0;      // where the layer begins [dbar, or m along the track when towed], >= 0
  double epsilon = 0.0;  // dissipation rate in the layer [W/kg], 1e-12 .. 1e-2
};

// One layer of a given chi profile.
struct Tchilayer {
  double top = 0.0;  // where the layer begins [dbar, or m along the track when towed], >= 0
  double chi = 0.0;  // rate of temperature-variance dissipation in the layer [K^2/s], 1e-12 .. 1e-3
};

// Limits of the contamination parameters.
constexpr double max_vibration = 10.0;  // [m/s^2]
constexpr int max_vibration_lines = 32;
constexpr double max_spikes_per_minute = 600.0;
constexpr double max_shear_noise = 10.0;  // [1/s rms]
constexpr int max_layers = 1000;
constexpr int max_casts = 60;
// Yo-yo casts: the haul's speed per profiling speed, the part of a cycle spent profiling, the
// time a cycle keeps for the turn and the wait at the start depth [s], and the shortest cycle [s].
constexpr double yoyo_haul_factor = 3.0;
constexpr double cycle_profiling = 0.72;
constexpr double cycle_pause = 10.0;
constexpr double min_cycle = 40.0;
// Lines of the default vibration [Hz], and its broadband band [Hz].
constexpr double default_vibration_lines[] = {24.0, 47.5, 79.0, 113.0};
constexpr double broadband_low = 20.0, broadband_high = 120.0;
// Shear per pseudo-shear of the vibration: the probe tips move with the body.
constexpr double vibration_transfer = 1.0;
// Spike width [s] and height in units of the local turbulent shear rms.
constexpr double spike_width = 0.0025;
constexpr double spike_size = 20.0;

struct Tsynthparams {
  int version = 4;         // MRD version the cast is written as (3 or 4); the cast ignores it
  double minutes = 3.0;    // recording length [min], 0.1 .. 60
  double speed = 0.7;      // profiling speed [m/s], 0.1 .. 3
  int mode = 0;            // 0 vertical sinking, 1 vertical raising, 2 horizontal towed
  std::uint64_t seed = 1;  // any value; the same seed gives the same cast
  double fs = 1024.0;      // sampling frequency [Hz], 64 .. 8192
  std::vector<Tsynthlayer> layers;      // the profile, tops increasing; empty: drawn from the seed
  double vibration = 0.0;               // vibration amplitude [m/s^2], 0 (none) .. max_vibration
  std::vector<double> vibration_lines;  // [Hz], each below fs / 2; empty: the default vibration
  double spikes_per_minute = 0.0;       // 0 (none) .. max_spikes_per_minute
  // The instrument (all 0: the ideal cast as before).
  // Probe spatial response wavenumbers [cpm], each 0 (none) or 10 .. 1000: one value for both
  // probes or one per probe; empty: none.
  std::vector<double> probe_k0;
  double aa_cutoff = 0.0;    // anti-aliasing cut-off [Hz], 0 (none) or below fs / 2
  double shear_noise = 0.0;  // white electronic noise on each probe's shear [1/s rms], 0 .. 10
  int casts = 1;  // profiles in the recording, 1 .. max_casts; more than 1: yo-yo (modes 0, 1)
  // The fast thermistor "ntc" (false: none, the cast as before).
  bool ntc = false;
  std::vector<Tchilayer> chi_layers;  // the chi profile, tops increasing; empty: from the seed
  double ntc_tau = 3.0;        // time constant [ms at 1 m/s], 0 (none) .. 100
  double ntc_tau_exp = -0.32;  // its speed exponent, -2 .. 0
  int ntc_poles = 2;           // 1 or 2
  double ntc_noise = 0.2e-3;   // white electronic noise [K rms], 0 .. 0.1
};

// One profiling leg of a yo-yo recording [s from the first sample].
struct Tsynthleg {
  double start = 0.0;
  double end = 0.0;
};

// One spike that was added: its centre [s from the first sample] and the probe (1 or 2).
struct Tsynthspike {
  double time = 0.0;
  int probe = 1;
};

struct Tsynthcast {
  Topddata data;                    // the recording, as described above
  std::string coordinate_name;      // "pressure" (modes 0, 1) or "distance" (mode 2)
  std::vector<double> coordinate;   // truth levels every 0.1 dbar (or m), increasing
  std::vector<double> epsilon;      // true dissipation rate at each level [W/kg]
  std::vector<Tsynthspike> spikes;  // the spikes added, in time order
  // Yo-yo recordings: the true rate of every cast at each level (cast_epsilon[0] is `epsilon`)
  // and the legs where the casts profile. Empty for a single cast.
  std::vector<std::vector<double>> cast_epsilon;
  // With the fast thermistor: the true chi at each level [K^2/s] (empty without it), and of every
  // cast of a yo-yo recording (cast_chi[0] is `chi`).
  std::vector<double> chi;
  std::vector<std::vector<double>> cast_chi;
  std::vector<Tsynthleg> legs;
  // "key=value ..." lines describing a given profile and the contamination, one per kind
  // (empty for a plain cast):
  //   "layers=TOP:EPS,TOP:EPS,..."
  //   "vibration=A lines=F1,F2,... broadband=RMS band=LOW-HIGH transfer=T" (m/s^2, Hz; RMS 0
  //   when there is no broadband part)
  //   "casts=N cycle=SECONDS haul=M/S legs=START-END,..." (yo-yo recordings)
  //   "spikes=PER_MINUTE count=N width=SECONDS size=TIMES_RMS at=TIME:PROBE,..." (TIME in s
  //   from the first sample, 4 decimals)
  //   "chi_layers=TOP:CHI,..." and "ntc tau=MS poles=N tau_exp=G noise=K model=kraichnan"
  //   (the fast thermistor)
  //   "instrument probe_k0=CPM[,CPM] aa=HZ aa_order=N integral=exact rate=seawater_nu
  //   [shear_noise=RMS]" (0: that response is absent; shear_noise only when added; the
  //   turbulence holds the nominal rate as 7.5 nu <shear^2> over all
  //   wave numbers, nu that of the sea water at the recorded temperature and salinity)
  std::vector<std::string> truth_header;
};

// Empty when the parameters are usable, else a message naming the first bad one.
std::string check_synth_params(const Tsynthparams& params);
// The cast for `params`; a cast without columns or levels when check_synth_params rejects them.
Tsynthcast make_synthetic_cast(const Tsynthparams& params);
// True dissipation rate [W/kg] at a coordinate, interpolated in log10 between the levels and
// held constant beyond them, of cast `which` (0-based) of a yo-yo recording; missing_value for
// a cast without levels or a cast number the recording does not have.
double true_epsilon(const Tsynthcast& cast, double coordinate, int which = 0);
// The same for chi [K^2/s]; missing_value for a cast without the fast thermistor.
double true_chi(const Tsynthcast& cast, double coordinate, int which = 0);
