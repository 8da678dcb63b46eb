// Synthetic profiler casts: motion, hydrography, housekeeping and two shear probes whose
// spectra follow a layered dissipation profile.
#include "synth/synthetic_cast.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "dataset/deployment_mode.h"
#include "dataset/text_rules.h"
#include "numerics/dissipation_fit.h"
#include "numerics/seawater.h"
#include "numerics/seawater_viscosity.h"
#include "numerics/temperature_spectrum.h"
#include "numerics/thermal_diffusivity.h"
#include "synth/probe_signal.h"
#include "synth/shear_series.h"
#include "synth/temperature_series.h"

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Shear blocks: each probe signal is a sum of independent stationary series, one per block of
// shear_block samples, weighted by cos and sin halves so that the squared weights add up to 1.
constexpr int shear_block = 1024;
constexpr int shear_hop = shear_block / 2;

constexpr double speed_lag = 1.5;  // time constant of the profiler's speed changes [s]
constexpr double level_step = 0.1;                     // spacing of the truth levels [dbar or m]
constexpr double layer_transition = 0.75;              // half-width of a layer boundary [m]
constexpr double start_time = 45365.0 + 10.25 / 24.0;  // 2024-03-14 10:15

double unit_uniform(std::mt19937_64& engine) {
  return (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53;
}

double uniform(std::mt19937_64& engine, double lo, double hi) {
  return lo + (hi - lo) * unit_uniform(engine);
}

// Standard normal deviates, two per Box-Muller draw.
struct Tnormal {
  std::mt19937_64 engine;
  bool has_spare = false;
  double spare = 0.0;

  explicit Tnormal(std::uint64_t seed) : engine(seed) {}
  double next() {
    if (has_spare) {
      has_spare = false;
      return spare;
    }
    double first = 0.0;
    normal_pair(engine, first, spare);
    has_spare = true;
    return first;
  }
};

// Seeds of independent streams derived from the cast's seed.
std::uint64_t mix_seed(std::uint64_t seed, std::uint64_t stream) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (stream + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Streams: 0 layers and phases, 1 sensor noise, 2 + probe * 2^32 + block for the shear blocks,
// then the contamination's own streams (beyond any probe's).
constexpr std::uint64_t stream_shape = 0;
constexpr std::uint64_t stream_noise = 1;
constexpr std::uint64_t stream_vibration = 1ULL << 48;
constexpr std::uint64_t stream_spikes = stream_vibration + 1;
constexpr std::uint64_t stream_casts = stream_vibration + 2;  // plus the cast number
// Electronic noise of probe p: stream_shear_noise + p, beyond any cast's stream.
constexpr std::uint64_t stream_shear_noise = stream_vibration + (1ULL << 32);
std::uint64_t stream_shear(int probe, int block) {
  return 2 + (static_cast<std::uint64_t>(probe) << 32) + static_cast<std::uint64_t>(block);
}
// The fast thermistor: its gradient blocks as a third probe's, its noise, and its chi layers
// (plus the cast number).
constexpr int ntc_probe = 2;
constexpr std::uint64_t stream_ntc_noise = stream_vibration + 3;
constexpr std::uint64_t stream_chi_layers = stream_casts + max_casts;
// The thermistor's temperature sum leaks below this frequency [Hz] so that it stays bounded.
constexpr double ntc_leak_frequency = 0.02;
// Range of the chi layers drawn from the seed [log10 K^2/s].
constexpr double drawn_log_chi_low = -10.0, drawn_log_chi_high = -6.0;

struct Tlayers {
  std::vector<double> boundary;  // coordinates where a layer ends
  std::vector<double> log_eps;   // one more than boundaries
};

// Layers 6 to 14 m thick down to `extent`, log10 values between low and high, each at least 0.8
// from its neighbour.
Tlayers make_layers(std::mt19937_64& engine, double extent, double low = -9.0,
                    double high = -6.0) {
  Tlayers layers;
  layers.log_eps.push_back(uniform(engine, low, high));
  double top = 0.0;
  while (top <= extent) {
    top += uniform(engine, 6.0, 14.0);
    double next = layers.log_eps.back();
    while (std::fabs(next - layers.log_eps.back()) < 0.8) next = uniform(engine, low, high);
    layers.boundary.push_back(top);
    layers.log_eps.push_back(next);
  }
  return layers;
}

template <typename Tlayer, typename Tvalue>
Tlayers given_layers(const std::vector<Tlayer>& given, Tvalue value) {
  Tlayers layers;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (i > 0) layers.boundary.push_back(given[i].top);
    layers.log_eps.push_back(std::log10(given[i].*value));
  }
  return layers;
}

double log_eps_at(const Tlayers& layers, double c) {
  double value = layers.log_eps[0];
  for (std::size_t i = 0; i < layers.boundary.size(); ++i) {
    const double step = layers.log_eps[i + 1] - layers.log_eps[i];
    value += step * 0.5 * (1.0 + std::tanh((c - layers.boundary[i]) / layer_transition));
  }
  return value;
}

// Hydrography along depth z [m]; the phases place the fine structure.
struct Thydrography {
  double phase1 = 0.0, phase2 = 0.0;

  double temperature(double z) const {
    return 7.0 + 5.5 * (1.0 - std::tanh((z - 35.0) / 8.0)) +
           0.04 * std::sin(two_pi * z / 3.1 + phase1) + 0.02 * std::sin(two_pi * z / 1.3 + phase2);
  }
  static double salinity_at(double z) { return 34.3 + 0.3 * (1.0 + std::tanh((z - 45.0) / 12.0)); }
};

// Conductivity [mS/cm] whose practical salinity at (T, p) is S: Newton steps on salinity(),
// started from `guess` (the previous sample's value keeps this to one or two steps).
double conductivity_for(double S, double T, double p, double guess) {
  double C = guess > 1.0 ? guess : 42.914 * S / 35.0 * (1.0 + 0.02 * (T - 15.0));
  for (int pass = 0; pass < 30; ++pass) {
    const double h = 1e-6 * C;
    const double f = salinity(C, T, p) - S;
    const double slope = (salinity(C + h, T, p) - S - f) / h;
    if (!(slope > 0.0)) break;
    const double step = f / slope;
    C = std::clamp(C - step, 1.0, 100.0);
    if (std::fabs(step) < 1e-12 * C) break;
  }
  return C;
}

// Profiling speed [m/s] at time t: the ramp from rest (vertical modes) times slow fluctuations.
struct Tmotion {
  double speed = 0.0;
  bool from_rest = true;
  double phase1 = 0.0, phase2 = 0.0;

  double fluctuation(double t) const {
    return 1.0 + 0.02 * std::sin(two_pi * t / 11.0 + phase1) +
           0.01 * std::sin(two_pi * t / 3.7 + phase2);
  }
  double at(double t) const {
    const double ramp = from_rest ? 1.0 - std::exp(-t / speed_lag) : 1.0;
    return speed * ramp * fluctuation(t);
  }
};

// Signed speed along the profiling direction [m/s] at every sample of a yo-yo recording: in
// each cycle a profiling leg of `leg` seconds, the haul back until the profiler is near its
// start depth, and the wait there; the speed follows these targets with the lag speed_lag.
// Appends the legs it made to `legs`.
std::vector<double> yoyo_speed(const Tmotion& motion, int casts, double cycle, double leg,
                               double fs, int n, std::vector<Tsynthleg>& legs) {
  const double haul = yoyo_haul_factor * motion.speed;
  const double keep = std::exp(-1.0 / (speed_lag * fs));
  std::vector<double> speed(static_cast<std::size_t>(n));
  double v = 0.0;
  double travelled = 0.0;  // from the start depth, along the profiling direction [m]
  int cast = -1;
  bool hauling = false;
  for (int i = 0; i < n; ++i) {
    const double t = i / fs;
    const int k = std::min(static_cast<int>(t / cycle), casts - 1);
    if (k != cast) {
      cast = k;
      hauling = true;
      legs.push_back({k * cycle, k * cycle + leg});
    }
    double target = 0.0;
    if (t - k * cycle < leg) {
      target = motion.speed;
    } else if (hauling) {
      // The lag carries the profiler about haul * speed_lag further once the haul stops.
      hauling = travelled > haul * speed_lag;
      target = hauling ? -haul : 0.0;
    }
    v = target + (v - target) * keep;
    speed[static_cast<std::size_t>(i)] = v * motion.fluctuation(t);
    travelled += speed[static_cast<std::size_t>(i)] / fs;
  }
  return speed;
}

void add_column(Topddata& data, const char* name, const char* unit) {
  insert_column(data, data.col_count, name, column_numeric, unit);
}

// Probe `probe`'s (0-based) spatial response wavenumber [cpm]; 0: none.
double probe_k0_of(const Tsynthparams& params, int probe) {
  if (params.probe_k0.size() == 1) return params.probe_k0[0];
  return static_cast<std::size_t>(probe) < params.probe_k0.size() ? params.probe_k0[probe] : 0.0;
}

bool instrument_cast(const Tsynthparams& params) {
  return probe_k0_of(params, 0) > 0.0 || probe_k0_of(params, 1) > 0.0 || params.aa_cutoff > 0.0 ||
         params.shear_noise > 0.0;
}

// Amplitude factor that makes a block's turbulence hold the nominal rate eps as 7.5 nu <shear^2>
// over all wave numbers, nu the viscosity of the sea water at temperature T and salinity S (as
// the corrected estimate reads it): the model spectrum holds model_spectrum_rate_ratio() eps
// with the quick estimate's temperature-only viscosity.
double nominal_rate_amplitude(double T, double S) {
  return std::sqrt(viscosity(T) /
                   (model_spectrum_rate_ratio() * seawater_kinematic_viscosity(S, T)));
}

// One probe's shear [1/s]: cross-faded blocks of synth_shear_series at the block centre's rate,
// speed and temperature; on instrument casts scaled to hold the nominal rate (above).
std::vector<double> probe_shear(const Tsynthparams& params, int probe,
                                const std::vector<double>& eps, const std::vector<double>& speed,
                                const std::vector<double>& temperature,
                                const std::vector<double>& depth) {
  const int n = static_cast<int>(eps.size());
  std::vector<double> shear(eps.size(), 0.0);
  std::vector<double> block(shear_block);
  for (int b = 0; static_cast<long long>(b) * shear_hop - shear_hop < n; ++b) {
    const int centre = b * shear_hop;
    const int at = std::min(centre, n - 1);
    synth_shear_series(block.data(), shear_block, params.fs, std::max(speed[at], 0.05), eps[at],
                       temperature[at], mix_seed(params.seed, stream_shear(probe, b)),
                       probe_k0_of(params, probe));
    if (instrument_cast(params)) {
      const double gain =
          nominal_rate_amplitude(temperature[at], Thydrography::salinity_at(depth[at]));
      for (double& v : block) v *= gain;
    }
    const int first = centre - shear_hop;
    for (int j = 0; j < shear_block; ++j) {
      const int i = first + j;
      if (i < 0 || i >= n) continue;
      const double w = std::cos(std::numbers::pi * (i - centre) / shear_block);
      shear[i] += w * block[j];
    }
  }
  return shear;
}

// The raw probe signal of probe `probe` (0-based) whose conversion gives `shear` back at the
// speeds given: an instrument cast integrates exactly, filters like the electronics and adds
// their noise after the filter.
std::vector<double> raw_from_shear(const Tsynthparams& params, int probe,
                                   const std::vector<double>& shear,
                                   const std::vector<double>& speed) {
  std::vector<double> raw =
      probe_signal(shear, speed, params.fs,
                   instrument_cast(params) ? Tprobe_integral::exact : Tprobe_integral::sample_sum);
  if (params.aa_cutoff > 0.0)
    anti_aliasing_filter(raw, params.fs, params.aa_cutoff, aa_filter_order);
  if (params.shear_noise > 0.0) {
    std::mt19937_64 engine(
        mix_seed(params.seed, stream_shear_noise + static_cast<std::uint64_t>(probe)));
    std::vector<double> noise(shear.size());
    for (std::size_t i = 0; i + 1 < noise.size(); i += 2)
      normal_pair(engine, noise[i], noise[i + 1]);
    if (noise.size() % 2 == 1) {
      double spare = 0.0;
      normal_pair(engine, noise.back(), spare);
    }
    for (double& v : noise) v *= params.shear_noise;
    const std::vector<double> noise_raw =
        probe_signal(noise, speed, params.fs, Tprobe_integral::exact);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] += noise_raw[i];
  }
  return raw;
}

// Band-pass biquad with 0 dB peak gain (Bristow-Johnson, "Cookbook formulae for audio EQ
// biquad filter coefficients"), centred geometrically between low and high [Hz].
std::vector<double> band_pass(const std::vector<double>& in, double low, double high, double fs) {
  const double w0 = two_pi * std::sqrt(low * high) / fs;
  const double octaves = std::log2(high / low);
  const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0));
  const double a0 = 1.0 + alpha, a1 = -2.0 * std::cos(w0), a2 = 1.0 - alpha;
  std::vector<double> out(in.size());
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const double y = (alpha * in[i] - alpha * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = in[i];
    y2 = y1;
    y1 = y;
    out[i] = y;
  }
  return out;
}

std::string join_general(const std::vector<double>& values) {
  std::string out;
  for (double v : values) out += (out.empty() ? "" : ",") + format_general(v);
  return out;
}

// The body's vibration [m/s^2] at every sample; appends its truth-header line.
std::vector<double> make_vibration(const Tsynthparams& params, int n,
                                   std::vector<std::string>& header) {
  std::mt19937_64 engine(mix_seed(params.seed, stream_vibration));
  const bool default_lines = params.vibration_lines.empty();
  std::vector<double> lines = params.vibration_lines;
  if (default_lines) {
    for (double f : default_vibration_lines)
      if (f < 0.45 * params.fs) lines.push_back(f);
  }
  std::vector<double> vibration(static_cast<std::size_t>(n), 0.0);
  for (double f : lines) {
    const double phase = uniform(engine, 0.0, two_pi);
    for (int i = 0; i < n; ++i)
      vibration[i] += params.vibration * std::sin(two_pi * f * i / params.fs + phase);
  }
  double broadband_rms = 0.0;
  const double high = std::min(broadband_high, 0.45 * params.fs);
  if (default_lines && high > broadband_low) {
    std::vector<double> white(vibration.size());
    for (std::size_t i = 0; i + 1 < white.size(); i += 2)
      normal_pair(engine, white[i], white[i + 1]);
    const std::vector<double> band = band_pass(white, broadband_low, high, params.fs);
    double sum2 = 0.0;
    for (double b : band) sum2 += b * b;
    broadband_rms = params.vibration / 2.0;
    const double scale = sum2 > 0.0 ? broadband_rms / std::sqrt(sum2 / n) : 0.0;
    for (int i = 0; i < n; ++i) vibration[i] += scale * band[i];
  }
  header.push_back("vibration=" + format_general(params.vibration) +
                   " lines=" + join_general(lines) + " broadband=" + format_general(broadband_rms) +
                   " band=" + format_general(broadband_low) + "-" + format_general(high) +
                   " transfer=" + format_general(vibration_transfer));
  return vibration;
}

// Adds the spikes to the two probes' shear; `turbulence` gives their local size. Appends the
// spikes to `spikes` and the truth-header line.
void add_spikes(const Tsynthparams& params, const std::vector<double>* turbulence,
                std::vector<double>* shear, std::vector<Tsynthspike>& spikes,
                std::vector<std::string>& header) {
  const int n = static_cast<int>(shear[0].size());
  const long long count = std::llround(params.spikes_per_minute * params.minutes);
  std::mt19937_64 engine(mix_seed(params.seed, stream_spikes));
  const double width = std::max(spike_width * params.fs, 1.0);  // [samples]
  const int reach = static_cast<int>(std::ceil(4.0 * width));
  const int around = static_cast<int>(params.fs / 2.0);
  std::string at;
  for (long long s = 0; s < count; ++s) {
    const double slot = static_cast<double>(n) / static_cast<double>(count);
    const double centre = slot * (static_cast<double>(s) + uniform(engine, 0.25, 0.75));
    const int probe = unit_uniform(engine) < 0.5 ? 0 : 1;
    const double sign = unit_uniform(engine) < 0.5 ? -1.0 : 1.0;
    const int c = static_cast<int>(centre);
    const std::vector<double>& t = turbulence[probe];
    double sum = 0.0, sum2 = 0.0;
    const int from = std::max(0, c - around), to = std::min(n - 1, c + around);
    for (int i = from; i <= to; ++i) {
      sum += t[i];
      sum2 += t[i] * t[i];
    }
    const double m = to - from + 1;
    const double rms = std::sqrt(std::max(sum2 / m - (sum / m) * (sum / m), 0.0));
    for (int i = std::max(0, c - reach); i <= std::min(n - 1, c + reach); ++i) {
      const double x = (i - centre) / width;
      shear[probe][i] += sign * spike_size * rms * std::exp(-0.5 * x * x);
    }
    spikes.push_back({centre / params.fs, probe + 1});
    at += (at.empty() ? "" : ",") + format_fixed(centre / params.fs, 4) + ":" +
          std::to_string(probe + 1);
  }
  header.push_back("spikes=" + format_general(params.spikes_per_minute) + " count=" +
                   std::to_string(count) + " width=" + format_general(width / params.fs) +
                   " size=" + format_general(spike_size) + " at=" + at);
}

// Sea water's kinematic viscosity and thermal diffusivity at temperature T, depth z.
struct Tdiffusivities {
  double nu = 0.0, kappa = 0.0;
};
Tdiffusivities diffusivities(double T, double z) {
  const double S = Thydrography::salinity_at(z);
  return {seawater_kinematic_viscosity(S, T), seawater_thermal_diffusivity(S, T, std::max(z, 0.0))};
}

// The fast thermistor's temperature [degC]: the background plus the microstructure (cross-faded
// gradient blocks through the thermistor, summed at the local speed), the anti-aliasing filter
// of an instrument cast, and the electronic noise.
std::vector<double> thermistor_signal(const Tsynthparams& params, const std::vector<double>& eps,
                                      const std::vector<double>& chi,
                                      const std::vector<double>& speed,
                                      const std::vector<double>& temperature,
                                      const std::vector<double>& depth) {
  const int n = static_cast<int>(eps.size());
  std::vector<double> gradient(eps.size(), 0.0);
  std::vector<double> block(shear_block);
  for (int b = 0; static_cast<long long>(b) * shear_hop - shear_hop < n; ++b) {
    const int centre = b * shear_hop;
    const int at = std::min(centre, n - 1);
    const double v = std::max(speed[at], 0.05);
    const Tdiffusivities d = diffusivities(temperature[at], depth[at]);
    const Tgradient_block model{batchelor_wavenumber(eps[at], d.nu, d.kappa), chi[at], d.kappa,
                                Tchi_model::kraichnan,
                                thermistor_time_constant(params.ntc_tau * 1e-3,
                                                         params.ntc_tau_exp, v),
                                params.ntc_poles};
    synth_gradient_series(block.data(), shear_block, params.fs, v, model,
                          mix_seed(params.seed, stream_shear(ntc_probe, b)));
    const int first = centre - shear_hop;
    for (int j = 0; j < shear_block; ++j) {
      const int i = first + j;
      if (i < 0 || i >= n) continue;
      gradient[i] += std::cos(std::numbers::pi * (i - centre) / shear_block) * block[j];
    }
  }
  // The haul of a yo-yo recording and any rest add no microstructure.
  const double keep = 1.0 - 2.0 * std::numbers::pi * ntc_leak_frequency / params.fs;
  std::vector<double> signal(eps.size());
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    if (speed[i] > 0.0) sum += gradient[i] * speed[i] / params.fs;
    sum *= keep;
    signal[i] = temperature[i] + sum;
  }
  if (params.aa_cutoff > 0.0)
    anti_aliasing_filter(signal, params.fs, params.aa_cutoff, aa_filter_order);
  Tnormal noise(mix_seed(params.seed, stream_ntc_noise));
  for (double& value : signal) value += params.ntc_noise * noise.next();
  return signal;
}

}  // namespace

std::string check_synth_params(const Tsynthparams& params) {
  if (params.version != 3 && params.version != 4) return "MRD version must be 3 or 4";
  if (!(params.minutes >= 0.1 && params.minutes <= 60.0))
    return "recording length must be 0.1 to 60 minutes";
  if (!(params.speed >= 0.1 && params.speed <= 3.0)) return "speed must be 0.1 to 3 m/s";
  if (!is_known_deployment_mode(deployment_mode(params.mode))) return "mode must be 0, 1 or 2";
  if (!(params.fs >= 64.0 && params.fs <= 8192.0))
    return "sampling frequency must be 64 to 8192 Hz";
  if (params.layers.size() > static_cast<std::size_t>(max_layers))
    return "a profile has at most " + std::to_string(max_layers) + " layers";
  for (std::size_t i = 0; i < params.layers.size(); ++i) {
    const Tsynthlayer& layer = params.layers[i];
    const std::string which = "profile layer " + std::to_string(i + 1) + ": ";
    if (!(layer.top >= 0.0 && layer.top <= 1e5)) return which + "top must be 0 to 100000";
    if (i > 0 && !(layer.top > params.layers[i - 1].top))
      return which + "top must lie below the layer before";
    if (!(layer.epsilon >= 1e-12 && layer.epsilon <= 1e-2))
      return which + "epsilon must be 1e-12 to 0.01 W/kg";
  }
  if (!(params.vibration >= 0.0 && params.vibration <= max_vibration))
    return "vibration amplitude must be 0 to " + format_general(max_vibration) + " m/s^2";
  if (params.vibration_lines.size() > static_cast<std::size_t>(max_vibration_lines))
    return "at most " + std::to_string(max_vibration_lines) + " vibration frequencies";
  for (double f : params.vibration_lines) {
    if (!(f > 0.0 && f < params.fs / 2.0))
      return "vibration frequencies must lie between 0 and " + format_general(params.fs / 2.0) +
             " Hz (half the sampling frequency)";
  }
  if (params.casts < 1 || params.casts > max_casts)
    return "casts must be 1 to " + std::to_string(max_casts);
  if (params.casts > 1 && deployment_mode(params.mode) == Tdeployment_mode::towed)
    return "yo-yo casts (casts above 1) need mode 0 or 1";
  if (params.casts > 1 && params.minutes * 60.0 / params.casts < min_cycle)
    return "yo-yo casts need at least " + format_general(min_cycle) +
           " s of recording per cast";
  if (!(params.spikes_per_minute >= 0.0 && params.spikes_per_minute <= max_spikes_per_minute))
    return "spikes must be 0 to " + format_general(max_spikes_per_minute) + " per minute";
  if (params.probe_k0.size() > 2)
    return "probe response k0 takes one value for both probes or one per probe (two)";
  for (double k0 : params.probe_k0) {
    if (!(k0 == 0.0 || (k0 >= 10.0 && k0 <= 1000.0)))
      return "probe response k0 must be 0 (none) or 10 to 1000 cpm";
  }
  if (!(params.shear_noise >= 0.0 && params.shear_noise <= max_shear_noise))
    return "shear noise must be 0 (none) to " + format_general(max_shear_noise) + " 1/s rms";
  if (!(params.aa_cutoff == 0.0 || (params.aa_cutoff > 0.0 && params.aa_cutoff < params.fs / 2.0)))
    return "anti-aliasing cut-off must be 0 (none) or above 0 and below " +
           format_general(params.fs / 2.0) + " Hz (half the sampling frequency)";
  if (!params.ntc && !params.chi_layers.empty())
    return "a chi profile needs the fast thermistor (ntc)";
  if (params.chi_layers.size() > static_cast<std::size_t>(max_layers))
    return "a chi profile has at most " + std::to_string(max_layers) + " layers";
  for (std::size_t i = 0; i < params.chi_layers.size(); ++i) {
    const Tchilayer& layer = params.chi_layers[i];
    const std::string which = "chi layer " + std::to_string(i + 1) + ": ";
    if (!(layer.top >= 0.0 && layer.top <= 1e5)) return which + "top must be 0 to 100000";
    if (i > 0 && !(layer.top > params.chi_layers[i - 1].top))
      return which + "top must lie below the layer before";
    if (!(layer.chi >= 1e-12 && layer.chi <= 1e-3))
      return which + "chi must be 1e-12 to 0.001 K^2/s";
  }
  if (!(params.ntc_tau >= 0.0 && params.ntc_tau <= 100.0))
    return "thermistor time constant must be 0 (none) to 100 ms";
  if (!(params.ntc_tau_exp >= -2.0 && params.ntc_tau_exp <= 0.0))
    return "thermistor time constant's speed exponent must be -2 to 0";
  if (params.ntc_poles != 1 && params.ntc_poles != 2) return "thermistor poles must be 1 or 2";
  if (!(params.ntc_noise >= 0.0 && params.ntc_noise <= 0.1))
    return "thermistor noise must be 0 to 0.1 K rms";
  return "";
}

Tsynthcast make_synthetic_cast(const Tsynthparams& params) {
  Tsynthcast cast;
  init_opddata(cast.data);
  if (!check_synth_params(params).empty()) return cast;

  const int n = static_cast<int>(std::lround(params.minutes * 60.0 * params.fs));
  const double dt = 1.0 / params.fs;
  const Tdeployment_mode mode = deployment_mode(params.mode);
  const bool towed = mode == Tdeployment_mode::towed;
  std::mt19937_64 shape(mix_seed(params.seed, stream_shape));
  Tnormal noise(mix_seed(params.seed, stream_noise));

  Tmotion motion{params.speed, !towed, uniform(shape, 0.0, two_pi), uniform(shape, 0.0, two_pi)};
  const Thydrography water{uniform(shape, 0.0, two_pi), uniform(shape, 0.0, two_pi)};
  const double undulation1 = uniform(shape, 0.0, two_pi), undulation2 = uniform(shape, 0.0, two_pi);
  const double vibration = uniform(shape, 0.0, two_pi);
  const double tilt1 = uniform(shape, 0.0, two_pi), tilt2 = uniform(shape, 0.0, two_pi);

  // Motion: speed, travelled path (trapezoidal), depth.
  const bool yoyo = params.casts > 1;
  const double cycle = params.minutes * 60.0 / params.casts;
  const double leg = cycle_profiling * (cycle - cycle_pause);
  std::vector<double> speed =
      yoyo ? yoyo_speed(motion, params.casts, cycle, leg, params.fs, n, cast.legs)
           : std::vector<double>(n);
  std::vector<double> path(n), depth(n);
  const double profiling_time = yoyo ? leg : params.minutes * 60.0;
  const double start_depth =
      mode == Tdeployment_mode::raising ? params.speed * profiling_time + 2.0 : 0.3;
  for (int i = 0; i < n; ++i) {
    const double t = i * dt;
    if (!yoyo) speed[i] = motion.at(t);
    path[i] = i == 0 ? 0.0 : path[i - 1] + 0.5 * (speed[i - 1] + speed[i]) * dt;
    if (towed) {
      depth[i] = 20.0 + 0.4 * std::sin(two_pi * t / 37.0 + undulation1) +
                 0.15 * std::sin(two_pi * t / 9.0 + undulation2);
    } else {
      depth[i] = mode == Tdeployment_mode::sinking ? start_depth + path[i] : start_depth - path[i];
    }
  }
  const std::vector<double>& coord = towed ? path : depth;
  const double extent = towed  ? path[n - 1]
                       : yoyo ? *std::max_element(depth.begin(), depth.end())
                              : std::max(depth[0], depth[n - 1]);
  // One set of layers per cast: the first from the cast's own stream, the others from streams of
  // their own.
  std::vector<Tlayers> cast_layers;
  for (int k = 0; k < params.casts; ++k) {
    std::mt19937_64 own(mix_seed(params.seed, stream_casts + static_cast<std::uint64_t>(k)));
    cast_layers.push_back(params.layers.empty()
                              ? make_layers(k == 0 ? shape : own, extent)
                              : given_layers(params.layers, &Tsynthlayer::epsilon));
  }
  const Tlayers& layers = cast_layers.front();
  // The cast a sample belongs to.
  auto cast_of = [&](int i) {
    return yoyo ? std::min(static_cast<int>(i * dt / cycle), params.casts - 1) : 0;
  };
  if (!params.layers.empty()) {
    std::string text;
    for (const Tsynthlayer& layer : params.layers)
      text += (text.empty() ? "" : ",") + format_general(layer.top) + ":" +
              format_general(layer.epsilon);
    cast.truth_header.push_back("layers=" + text);
  }

  if (instrument_cast(params)) {
    cast.truth_header.push_back(
        "instrument probe_k0=" +
        (params.probe_k0.empty() ? std::string("0") : join_general(params.probe_k0)) +
        " aa=" + format_general(params.aa_cutoff) + " aa_order=" + std::to_string(aa_filter_order) +
        " integral=exact rate=seawater_nu" +
        (params.shear_noise > 0.0 ? " shear_noise=" + format_general(params.shear_noise) : ""));
  }
  std::vector<double> eps(n), temperature(n);
  for (int i = 0; i < n; ++i) {
    eps[i] = std::pow(10.0, log_eps_at(cast_layers[static_cast<std::size_t>(cast_of(i))], coord[i]));
    temperature[i] = water.temperature(depth[i]);
  }
  // The chi profile of every cast, given or drawn from streams of its own.
  std::vector<Tlayers> chi_layers;
  if (params.ntc) {
    for (int k = 0; k < params.casts; ++k) {
      std::mt19937_64 own(mix_seed(params.seed, stream_chi_layers + static_cast<std::uint64_t>(k)));
      chi_layers.push_back(params.chi_layers.empty()
                               ? make_layers(own, extent, drawn_log_chi_low, drawn_log_chi_high)
                               : given_layers(params.chi_layers, &Tchilayer::chi));
    }
    if (!params.chi_layers.empty()) {
      std::string text;
      for (const Tchilayer& layer : params.chi_layers)
        text += (text.empty() ? "" : ",") + format_general(layer.top) + ":" +
                format_general(layer.chi);
      cast.truth_header.push_back("chi_layers=" + text);
    }
    cast.truth_header.push_back("ntc tau=" + format_general(params.ntc_tau) +
                                " poles=" + std::to_string(params.ntc_poles) +
                                " tau_exp=" + format_general(params.ntc_tau_exp) +
                                " noise=" + format_general(params.ntc_noise) + " model=kraichnan");
  }

  Topddata& data = cast.data;
  data.starttime = start_time;
  data.latitude = 36.5;
  data.longitude = -12.25;
  data.ship = "Synthetic";
  data.cruise = "SYN" + std::to_string(params.seed);
  data.info_lines.push_back(std::string("synthetic cast, ") + deployment_mode_text(mode));
  add_column(data, "press", "dbar");
  add_column(data, "temp",
             "\xB0"
             "C");
  add_column(data, "cond", "mS/cm");
  add_column(data, "she1", "raw");
  add_column(data, "she2", "raw");
  add_column(data, "acc", "m/s\xB2");
  if (towed) add_column(data, "vel", "m/s");
  add_column(data, "fluo", "\xB5g/l");
  add_column(data, "incx", "\xB0");
  add_column(data, "incy", "\xB0");
  add_column(data, "bat", "V");
  if (params.ntc)
    add_column(data, "ntc",
               "\xB0"
               "C");
  append_lines(data, n);
  auto column = [&data](const char* name) -> std::vector<double>& {
    return data.columns[static_cast<std::size_t>(find_column(data, name))].values;
  };

  std::vector<double>& press = column("press");
  std::vector<double>& temp = column("temp");
  std::vector<double>& cond = column("cond");
  std::vector<double>& acc = column("acc");
  std::vector<double>& fluo = column("fluo");
  std::vector<double>& incx = column("incx");
  std::vector<double>& incy = column("incy");
  std::vector<double>& bat = column("bat");
  double conductivity = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = i * dt;
    const double z = depth[i];
    press[i] = z + 0.002 * noise.next();
    temp[i] = temperature[i] + 0.0005 * noise.next();
    conductivity = conductivity_for(Thydrography::salinity_at(z), temperature[i], z, conductivity);
    cond[i] = conductivity + 0.0005 * noise.next();
    const double dvdt = i == 0 ? 0.0 : (speed[i] - speed[i - 1]) / dt;
    acc[i] = dvdt + 0.02 * std::sin(two_pi * 37.3 * t + vibration) + 0.004 * noise.next();
    fluo[i] = 0.2 + 2.5 * std::exp(-std::pow((z - 30.0) / 8.0, 2)) + 0.01 * noise.next();
    incx[i] = 1.2 + 0.3 * std::sin(two_pi * t / 6.1 + tilt1) + 0.01 * noise.next();
    incy[i] = -0.7 + 0.25 * std::sin(two_pi * t / 7.3 + tilt2) + 0.01 * noise.next();
    bat[i] = 12.1 - 0.002 * t / 60.0 + 0.002 * noise.next();
  }
  if (towed) {
    std::vector<double>& vel = column("vel");
    for (int i = 0; i < n; ++i) vel[i] = speed[i] + 0.002 * noise.next();
  }
  std::vector<double> turbulence[2] = {probe_shear(params, 0, eps, speed, temperature, depth),
                                       probe_shear(params, 1, eps, speed, temperature, depth)};
  if (yoyo) {
    // The haul and the wait add no shear.
    for (std::vector<double>& t : turbulence) {
      for (int i = 0; i < n; ++i)
        if (speed[i] <= 0.0) t[i] = 0.0;
    }
  }
  if (params.vibration == 0.0 && params.spikes_per_minute == 0.0) {
    column("she1") = raw_from_shear(params, 0, turbulence[0], speed);
    column("she2") = raw_from_shear(params, 1, turbulence[1], speed);
  } else {
    std::vector<double> shear[2] = {turbulence[0], turbulence[1]};
    if (params.vibration > 0.0) {
      const std::vector<double> body = make_vibration(params, n, cast.truth_header);
      for (int i = 0; i < n; ++i) {
        acc[i] += body[i];
        // Multiplied by speed^2 on the way into the raw signal: finite at rest as well.
        if (speed[i] > 0.0) {
          for (std::vector<double>& s : shear) s[i] += vibration_transfer * body[i] / speed[i];
        }
      }
    }
    if (params.spikes_per_minute > 0.0)
      add_spikes(params, turbulence, shear, cast.spikes, cast.truth_header);
    column("she1") = raw_from_shear(params, 0, shear[0], speed);
    column("she2") = raw_from_shear(params, 1, shear[1], speed);
  }

  if (params.ntc) {
    std::vector<double> chi(eps.size());
    for (int i = 0; i < n; ++i)
      chi[i] = std::pow(10.0, log_eps_at(chi_layers[static_cast<std::size_t>(cast_of(i))], coord[i]));
    column("ntc") = thermistor_signal(params, eps, chi, speed, temperature, depth);
  }

  // Levels one step beyond the coordinates on both sides, so that the recorded pressure (with
  // its noise) lies within them too.
  cast.coordinate_name = towed ? "distance" : "pressure";
  const auto [lowest, highest] = std::minmax_element(coord.begin(), coord.end());
  const long long first = static_cast<long long>(std::floor(*lowest / level_step)) - 1;
  const long long last = static_cast<long long>(std::ceil(*highest / level_step)) + 1;
  for (long long k = first; k <= last; ++k) {
    const double c = k * level_step;
    cast.coordinate.push_back(c);
    cast.epsilon.push_back(std::pow(10.0, log_eps_at(layers, c)));
    if (params.ntc) cast.chi.push_back(std::pow(10.0, log_eps_at(chi_layers.front(), c)));
  }
  if (yoyo) {
    for (const Tlayers& own : cast_layers) {
      std::vector<double>& truth = cast.cast_epsilon.emplace_back();
      for (double c : cast.coordinate) truth.push_back(std::pow(10.0, log_eps_at(own, c)));
    }
    for (const Tlayers& own : chi_layers) {
      std::vector<double>& truth = cast.cast_chi.emplace_back();
      for (double c : cast.coordinate) truth.push_back(std::pow(10.0, log_eps_at(own, c)));
    }
    std::string text;
    for (const Tsynthleg& l : cast.legs)
      text += (text.empty() ? "" : ",") + format_general(l.start) + "-" + format_general(l.end);
    cast.truth_header.push_back(
        "casts=" + std::to_string(params.casts) + " cycle=" + format_general(cycle) +
        " haul=" + format_general(yoyo_haul_factor * params.speed) + " legs=" + text);
  }
  return cast;
}

namespace {

// A truth profile at a coordinate, interpolated in log10 between the levels.
double true_value(const Tsynthcast& cast, const std::vector<double>& first,
                  const std::vector<std::vector<double>>& per_cast, double coordinate,
                  int which) {
  const std::vector<double>& c = cast.coordinate;
  if (which != 0 && (which < 0 || static_cast<std::size_t>(which) >= per_cast.size()))
    return missing_value;
  const std::vector<double>& epsilon =
      which == 0 ? first : per_cast[static_cast<std::size_t>(which)];
  if (c.empty() || epsilon.size() != c.size()) return missing_value;
  if (coordinate <= c.front()) return epsilon.front();
  if (coordinate >= c.back()) return epsilon.back();
  const std::size_t hi =
      static_cast<std::size_t>(std::upper_bound(c.begin(), c.end(), coordinate) - c.begin());
  const std::size_t lo = hi - 1;
  const double f = (coordinate - c[lo]) / (c[hi] - c[lo]);
  return std::pow(10.0, (1.0 - f) * std::log10(epsilon[lo]) + f * std::log10(epsilon[hi]));
}

}  // namespace

double true_epsilon(const Tsynthcast& cast, double coordinate, int which) {
  return true_value(cast, cast.epsilon, cast.cast_epsilon, coordinate, which);
}

double true_chi(const Tsynthcast& cast, double coordinate, int which) {
  return true_value(cast, cast.chi, cast.cast_chi, coordinate, which);
}
