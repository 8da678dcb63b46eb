// Synthetic casts with a given profile, body vibration and spikes: option texts, truth header,
// and the contamination as the shear stage's conversion sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/coherent_noise.h"
#include "numerics/column_routines.h"
#include "synth/synth_options.h"
#include "synth/synthetic_mrd.h"
#include "tests/numerics/welch_fixture.h"

namespace {

// A missing column fails the current test and yields an empty vector. That vector is static, so
// the returned reference stays valid after the function returns.
const std::vector<double>& values(const Tsynthcast& cast, const std::string& name) {
  const int index = find_column(cast.data, name);
  EXPECT_GE(index, 0) << name;
  static const std::vector<double> none;
  return index < 0 ? none : cast.data.columns[static_cast<std::size_t>(index)].values;
}

// FNV-1a, 64 bits.
std::uint64_t digest(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // XOR comes before the multiply (the FNV-1a order). The stored digests below depend on this
  // exact order and on both constants.
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// The truth header's line for `kind` as key -> value ("layers=..." gives {"layers", ...}).
std::map<std::string, std::string> header_line(const Tsynthcast& cast, const std::string& kind) {
  // Splits each header line that starts with kind followed by "=" into key=value words. For
  // example, "vibration=0.05 lines=30,75" gives two entries. A word without "=" maps to itself,
  // because npos + 1 wraps to 0. A later line of the same kind overwrites earlier keys.
  std::map<std::string, std::string> fields;
  for (const std::string& line : cast.truth_header) {
    if (line.rfind(kind + "=", 0) != 0) continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      const std::size_t eq = word.find('=');
      fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
  }
  return fields;
}

// A towed cast (its speed sensor gives v) with a given profile.
Tsynthparams towed(const char* profile, double minutes) {
  Tsynthparams params;
  params.mode = 2;
  params.minutes = minutes;
  // A failed parse fails the test but still returns the parameters, with layers left as they were.
  EXPECT_EQ(parse_synth_profile(profile, params.layers), "");
  return params;
}

// The shear of a probe converted as the shear stage converts it, and the pseudo-shear
// acc / v, with v the speed sensor smoothed as the shear stage smooths it.
struct Tconverted {
  std::vector<double> shear[2];
  std::vector<double> pshear;
};

// The time axis is i / fs. The speed is smoothed over 1959 samples before it is used. Both probes
// go through shear_from_raw at 1024 Hz with sensitivity 0.003, so the shear comes out in the same
// units as the processed output.
Tconverted convert(const Tsynthcast& cast, double fs) {
  const int n = cast.data.row_count;
  std::vector<double> time(static_cast<std::size_t>(n)), vel(time.size());
  for (int i = 0; i < n; ++i) time[i] = i / fs;
  std::string msg;
  move_av(1959, values(cast, "vel").data(), vel.data(), n, msg);
  EXPECT_EQ(msg, "");
  Tconverted out;
  const char* probes[] = {"she1", "she2"};
  for (int p = 0; p < 2; ++p) {
    out.shear[p].resize(time.size());
    shear_from_raw(out.shear[p].data(), values(cast, probes[p]).data(), vel.data(), time.data(), n,
                   1024.0, 0.003);
  }
  const std::vector<double>& acc = values(cast, "acc");
  // The pseudo-shear divides by the smoothed speed, so it grows large wherever that speed nears
  // zero.
  for (int i = 0; i < n; ++i) out.pshear.push_back(acc[i] / vel[i]);
  return out;
}

// Amplitude of the sine of frequency f [Hz] in x[from .. from + count - 1].
double line_amplitude(const std::vector<double>& x, int from, int count, double f, double fs) {
  // Correlates x with a complex exponential at f, a single DFT bin. For a sine of amplitude A over
  // whole periods, |sum| = A * count / 2, so the function returns A. Over a partial period,
  // neighbouring frequencies leak in.
  std::complex<double> sum;
  for (int i = from; i < from + count; ++i)
    sum += x[i] * std::polar(1.0, -2.0 * std::numbers::pi * f * i / fs);
  return 2.0 * std::abs(sum) / count;
}

TEST(SynthContamination, PlainCastsAreTheBytesWrittenBefore) {
  // FNV-1a digests of the files these parameters gave before profiles and contamination existed.
  struct Case {
    int version;
    double minutes, speed;
    int mode;
    std::uint64_t seed, mrd, truth;
  };
  // One case per mode. Any change to the random draws or to the file layout of casts without
  // profile, vibration or spikes changes these digests.
  for (const Case c : {Case{4, 3.0, 0.7, 0, 1, 0x755b8ac1ff2c4a53ULL, 0xa81235e5c71d9f1bULL},
                       Case{3, 0.2, 0.5, 1, 9, 0xb567780c837ffbd4ULL, 0x79b214d960912726ULL},
                       Case{4, 0.3, 1.2, 2, 5, 0x08229cee5a75ad0aULL, 0x5544e112f7cfff45ULL}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    Tsynthparams params;
    params.version = c.version;
    params.minutes = c.minutes;
    params.speed = c.speed;
    params.mode = c.mode;
    params.seed = c.seed;
    const Tsynthcast cast = make_synthetic_cast(params);
    // Plain casts carry no truth header lines and no spikes.
    EXPECT_TRUE(cast.truth_header.empty());
    EXPECT_TRUE(cast.spikes.empty());
    EXPECT_EQ(digest(synthetic_mrd_content(cast, params)), c.mrd);
    EXPECT_EQ(digest(synthetic_truth_content(cast)), c.truth);
  }
}

// A parse either fills its outputs and returns "", or returns a message holding the reason and
// leaves the outputs exactly as passed in. The outputs start at sentinel values so that both
// outcomes can be checked.
TEST(SynthContamination, OptionTextsAreParsedOrRefusedWithTheReason) {
  struct Profile_case {
    const char* text;
    std::vector<double> tops, rates;
    const char* error;  // a part of the message, or "" when accepted
  };
  // Tops must rise strictly, an uppercase exponent is accepted, a trailing comma makes an empty
  // layer, and "nan" is refused as not a number.
  const std::vector<Profile_case> profiles = {
      {"0:1e-9", {0}, {1e-9}, ""},
      {"5:1e-9,20.5:3E-7,45:1e-8", {5, 20.5, 45}, {1e-9, 3e-7, 1e-8}, ""},
      {"", {}, {}, "layer 1 \"\" is not TOP:EPSILON"},
      {"0:1e-9,20", {}, {}, "layer 2 \"20\" is not TOP:EPSILON"},
      {"0:1e-9,x:1e-8", {}, {}, "layer 2 \"x:1e-8\" is not"},
      {"0:1e-9,", {}, {}, "layer 2 \"\" is not"},
      {"0:1e-9,0:1e-8", {}, {}, "layer 2: top must lie below the layer before"},
      {"-1:1e-9", {}, {}, "layer 1: top must be 0 to 100000"},
      {"0:0", {}, {}, "layer 1: epsilon must be 1e-12 to 0.01 W/kg"},
      {"0:nan", {}, {}, "is not TOP:EPSILON"},
  };
  for (const Profile_case& c : profiles) {
    SCOPED_TRACE(c.text);
    // The prefilled layer shows that a successful parse replaces the list rather than appending to
    // it, because its size must equal the expected count.
    std::vector<Tsynthlayer> layers = {{7.0, 1e-5}};
    const std::string msg = parse_synth_profile(c.text, layers);
    if (*c.error == '\0') {
      EXPECT_EQ(msg, "");
      ASSERT_EQ(layers.size(), c.tops.size());
      for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i].top, c.tops[i]);
        EXPECT_EQ(layers[i].epsilon, c.rates[i]);
      }
    } else {
      EXPECT_NE(msg.find(c.error), std::string::npos) << msg;
      ASSERT_EQ(layers.size(), 1u);  // unchanged
      EXPECT_EQ(layers[0].top, 7.0);
    }
  }
  struct Vibration_case {
    const char* text;
    double amplitude;
    std::vector<double> lines;
    const char* error;
  };
  // An amplitude alone leaves the line list empty. Each frequency must lie strictly inside 0 to
  // 512 Hz, so both 0 and 512 are refused.
  const std::vector<Vibration_case> vibrations = {
      {"0.05", 0.05, {}, ""},
      {"1:30,75.5", 1.0, {30, 75.5}, ""},
      {"0", 0, {}, "amplitude must be a number greater than 0"},
      {"-1:30", 0, {}, "amplitude must be a number greater than 0"},
      {"11", 0, {}, "amplitude must be 0 to 10"},
      {"1:", 0, {}, "frequency \"\" is not a number"},
      {"1:30,,75", 0, {}, "frequency \"\" is not a number"},
      {"1:512", 0, {}, "must lie between 0 and 512 Hz"},
      {"1:0", 0, {}, "must lie between 0 and 512 Hz"},
  };
  for (const Vibration_case& c : vibrations) {
    SCOPED_TRACE(c.text);
    double amplitude = -7.0;
    std::vector<double> lines = {-7.0};
    const std::string msg = parse_synth_vibration(c.text, amplitude, lines);
    if (*c.error == '\0') {
      EXPECT_EQ(msg, "");
      EXPECT_EQ(amplitude, c.amplitude);
      EXPECT_EQ(lines, c.lines);
    } else {
      EXPECT_NE(msg.find(c.error), std::string::npos) << msg;
      EXPECT_EQ(amplitude, -7.0);
      EXPECT_EQ(lines, std::vector<double>{-7.0});
    }
  }
}

// Sinking from rest, so the vibration's pseudo-shear meets speeds near 0 at the start.
TEST(SynthContamination, GivenProfileIsTheTruthAndItsHeader) {
  Tsynthparams params;
  // The default mode sinks from rest, so the profile's 30 dbar top is reached within the minute.
  params.minutes = 1.0;  // sinking to about 42 dbar
  ASSERT_EQ(parse_synth_profile("5:1e-9,20:3e-7,30:1e-8", params.layers), "");
  params.vibration = 0.05;
  params.spikes_per_minute = 20;
  const Tsynthcast cast = make_synthetic_cast(params);
  for (const Tdatacol& column : cast.data.columns)
    EXPECT_TRUE(std::all_of(column.values.begin(), column.values.end(),
                            [](double v) { return std::isfinite(v); }));
  // The header echoes the layers in its own format, with uppercase exponents, not the text that
  // was given.
  EXPECT_EQ(header_line(cast, "layers")["layers"], "5:1E-9,20:3E-7,30:1E-8");
  const std::string truth = synthetic_truth_content(cast);
  EXPECT_EQ(truth.rfind("# layers=5:1E-9,20:3E-7,30:1E-8\r\n# vibration=0.05 lines=", 0), 0u);
  // 20 spikes a minute over one minute must give exactly count=20.
  EXPECT_NE(truth.find("\r\n# spikes=20 count=20 "), std::string::npos);
  EXPECT_NE(truth.find("\r\npressure,epsilon\r\n"), std::string::npos);
  struct Case {
    double at, expected;
  };
  // The first layer also holds above its top; boundaries lie halfway in log10.
  for (const Case c : {Case{1.0, 1e-9}, Case{12.0, 1e-9}, Case{20.0, std::sqrt(1e-9 * 3e-7)},
                       Case{25.0, 3e-7}, Case{40.0, 1e-8}}) {
    EXPECT_NEAR(true_epsilon(cast, c.at) / c.expected, 1.0, 1e-4) << "at " << c.at;
  }
}

TEST(SynthContamination, VibrationAppearsInAccelerationAndLeaksIntoBothProbes) {
  const double fs = 1024.0;
  Tsynthparams plain = towed("0:1e-9", 0.5);
  Tsynthparams shaken = plain;
  // Giving the lines explicitly turns the broadband part off, as the header's broadband=0
  // confirms.
  ASSERT_EQ(parse_synth_vibration("0.05:30,75", shaken.vibration, shaken.vibration_lines), "");
  const Tsynthcast quiet = make_synthetic_cast(plain);
  const Tsynthcast cast = make_synthetic_cast(shaken);
  const std::map<std::string, std::string> header = header_line(cast, "vibration");
  EXPECT_EQ(header.at("vibration"), "0.05");
  EXPECT_EQ(header.at("lines"), "30,75");
  EXPECT_EQ(header.at("broadband"), "0");
  EXPECT_EQ(header.at("transfer"), "1");
  const Tconverted with = convert(cast, fs), without = convert(quiet, fs);
  // 10 s after the first 5: whole periods of every line.
  const int from = 5 * 1024, count = 10 * 1024;
  for (double f : {30.0, 75.0}) {
    SCOPED_TRACE(testing::Message() << f << " Hz");
    const double neighbours = 0.5 * (line_amplitude(values(cast, "acc"), from, count, f - 3.0, fs) +
                                     line_amplitude(values(cast, "acc"), from, count, f + 3.0, fs));
    EXPECT_NEAR(line_amplitude(values(cast, "acc"), from, count, f, fs), 0.05, 0.001);
    EXPECT_LT(neighbours, 0.0005);
    const double pshear = line_amplitude(with.pshear, from, count, f, fs);
    // The shear stage's three-point derivative of the integrated raw signal passes a sine of
    // angular frequency w = 2 pi f / fs with the gain |3 exp(-i w) - 1| / 2.
    const double w = 2.0 * std::numbers::pi * f / fs;
    // |3 exp(-i w) - 1|^2 = 10 - 6 cos w. At 30 Hz, w = 0.184 and cos w = 0.983, so the gain is
    // sqrt(4.102) / 2 = 1.013.
    const double gain = std::sqrt(10.0 - 6.0 * std::cos(w)) / 2.0;
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(testing::Message() << "probe " << p + 1);
      const double shear = line_amplitude(with.shear[p], from, count, f, fs);
      // Both probes must carry the vibration in the same ratio to the pseudo-shear,
      // vibration_transfer times the differencing gain.
      EXPECT_NEAR(shear / pshear, vibration_transfer * gain, 0.02);
      EXPECT_GT(shear, 20.0 * line_amplitude(with.shear[p], from, count, f + 3.0, fs));
      // The quiet cast holds under 5 % at the same frequency, so the line in the shaken cast comes
      // from the vibration.
      EXPECT_LT(line_amplitude(without.shear[p], from, count, f, fs), 0.05 * shear);
    }
  }
}

TEST(SynthContamination, DefaultVibrationHasItsLinesAndBroadbandNoise) {
  Tsynthparams plain = towed("0:1e-9", 0.2);
  Tsynthparams shaken = plain;
  // Only the amplitude is set, so the default lines, the broadband level and its band appear in
  // the header.
  shaken.vibration = 0.04;
  const Tsynthcast quiet = make_synthetic_cast(plain);
  const Tsynthcast cast = make_synthetic_cast(shaken);
  const std::map<std::string, std::string> header = header_line(cast, "vibration");
  EXPECT_EQ(header.at("lines"), "24,47.5,79,113");
  EXPECT_EQ(header.at("broadband"), "0.02");
  EXPECT_EQ(header.at("band"), "20-120");
  // The recorded acceleration gains the vibration: four lines of amplitude A and broadband
  // noise of rms A / 2, so rms^2 = 4 A^2 / 2 + A^2 / 4.
  const std::vector<double>& a = values(cast, "acc");
  const std::vector<double>& b = values(quiet, "acc");
  double sum2 = 0.0;
  // The difference isolates the vibration only because the shaken cast matches the quiet cast
  // sample for sample in everything else. With A = 0.04, rms^2 = 2.25 A^2, so the rms is 0.06.
  for (std::size_t i = 0; i < a.size(); ++i) sum2 += (a[i] - b[i]) * (a[i] - b[i]);
  EXPECT_NEAR(std::sqrt(sum2 / a.size()), 0.04 * 1.5, 0.002);
  for (double f : default_vibration_lines)
    EXPECT_NEAR(line_amplitude(a, 0, 12 * 1024, f, 1024.0), 0.04, 0.004) << f << " Hz";
}

// The vibration in the converted shear is coherent with the pseudo-shear: removing the coherent
// part of the shear spectrum gives back the spectrum of the same cast without vibration.
TEST(SynthContamination, CoherentCleaningGivesTheQuietSpectrumBack) {
  const double fs = 1024.0;
  Tsynthparams plain = towed("0:1e-7", 0.3);
  Tsynthparams shaken = plain;
  shaken.vibration = 0.1;
  const Tconverted with = convert(make_synthetic_cast(shaken), fs);
  const Tconverted without = convert(make_synthetic_cast(plain), fs);
  // 8 s from the fifth second: 15 half-overlapping segments of 1024 samples, bin k at k Hz.
  auto part = [](const std::vector<double>& x) {
    // Samples 5120 to 13311 are 8192 samples. Half-overlapping 1024-sample segments give (8192 -
    // 1024) / 512 + 1 = 15 of them.
    return std::vector<double>(x.begin() + 5 * 1024, x.begin() + 13 * 1024);
  };
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(testing::Message() << "probe " << p + 1);
    // Channel 0 is the shaken shear, 1 the pseudo-shear reference, and 2 the quiet shear. at(k, i,
    // j) is the cross spectrum of channels i and j.
    const Tplain_welch welch({part(with.shear[p]), part(with.pshear), part(without.shear[p])},
                             1024);
    std::vector<double> s_uu(welch.bins());
    std::vector<std::complex<double>> s_ua(welch.bins()), s_aa(welch.bins());
    for (int k = 0; k < welch.bins(); ++k) {
      s_uu[k] = welch.at(k, 0, 0).real();
      s_ua[k] = welch.at(k, 0, 1);
      s_aa[k] = welch.at(k, 1, 1);
    }
    std::vector<double> clean = s_uu;
    // Subtracts, in place, the part of the shear spectrum that is coherent with the single
    // reference. The segment count is passed along with it.
    ASSERT_TRUE(remove_coherent_noise(clean.data(), s_ua.data(), s_aa.data(), welch.bins(), 1,
                                      welch.segments()));
    // Below the vibration the spectrum is untouched; in its band it rises many times.
    struct Band {
      int low, high;                 // [Hz]
      double least_rise, most_rise;  // shaken / quiet
    };
    // Below 15 Hz the vibration adds nothing, so shaken over quiet stays within 10 %. From 20 to
    // 120 Hz it must rise between 5 and 1000 times. In both bands the cleaned spectrum must return
    // to within 10 % of the quiet one.
    for (const Band band : {Band{2, 15, 0.9, 1.1}, Band{20, 120, 5.0, 1e3}}) {
      SCOPED_TRACE(testing::Message() << band.low << " to " << band.high << " Hz");
      double quiet = 0.0, shaken_sum = 0.0, cleaned = 0.0;
      for (int k = band.low; k <= band.high; ++k) {
        quiet += welch.at(k - 1, 2, 2).real();
        shaken_sum += s_uu[k - 1];
        cleaned += clean[k - 1];
      }
      EXPECT_GT(shaken_sum / quiet, band.least_rise);
      EXPECT_LT(shaken_sum / quiet, band.most_rise);
      EXPECT_NEAR(cleaned / quiet, 1.0, 0.1);
    }
  }
}

TEST(SynthContamination, SpikesAreWhereTheHeaderSays) {
  const double fs = 1024.0;
  Tsynthparams plain = towed("0:1e-7", 1.0);
  Tsynthparams spiked = plain;
  spiked.spikes_per_minute = 30;
  const Tsynthcast cast = make_synthetic_cast(spiked);
  std::map<std::string, std::string> header = header_line(cast, "spikes");
  // 30 a minute for one minute gives count=30.
  EXPECT_EQ(header["spikes"], "30");
  EXPECT_EQ(header["count"], "30");
  ASSERT_EQ(cast.spikes.size(), 30u);
  std::string at;
  for (const Tsynthspike& s : cast.spikes) {
    char text[32];
    // Rebuilds the header's "at" list, for example "12.5000:2" for a spike at 12.5 s on probe 2.
    // It uses commas only between entries.
    std::snprintf(text, sizeof text, "%s%.4f:%d", at.empty() ? "" : ",", s.time, s.probe);
    at += text;
  }
  EXPECT_EQ(header["at"], at);
  // Both probes must receive a share of the spikes, more than 5 of the 30 each.
  EXPECT_GT(std::count_if(cast.spikes.begin(), cast.spikes.end(),
                          [](const Tsynthspike& s) { return s.probe == 1; }),
            5);
  EXPECT_GT(std::count_if(cast.spikes.begin(), cast.spikes.end(),
                          [](const Tsynthspike& s) { return s.probe == 2; }),
            5);

  // Runs of samples beyond 8 robust standard deviations of their second, per probe.
  auto detect = [fs](const std::vector<double>& shear) {
    std::vector<double> peaks;
    const int n = static_cast<int>(shear.size());
    for (int start = 2048; start + 1024 <= n; start += 1024) {
      std::vector<double> size(shear.begin() + start, shear.begin() + start + 1024);
      for (double& v : size) v = std::fabs(v);
      std::nth_element(size.begin(), size.begin() + 512, size.end());
      const double limit = 8.0 * size[512] / 0.6745;
      for (int i = start; i < start + 1024; ++i) {
        if (std::fabs(shear[i]) <= limit || std::fabs(shear[i - 1]) > limit) continue;
        int peak = i;
        for (int j = i; j < n && std::fabs(shear[j]) > limit; ++j)
          if (std::fabs(shear[j]) > std::fabs(shear[peak])) peak = j;
        peaks.push_back(peak / fs);
      }
    }
    return peaks;
  };
  const Tconverted with = convert(cast, fs), without = convert(make_synthetic_cast(plain), fs);
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(testing::Message() << "probe " << p + 1);
    // The same cast without spikes must stay below the limit everywhere, so every detection in the
    // spiked cast is a spike.
    EXPECT_TRUE(detect(without.shear[p]).empty());
    std::vector<double> expected;
    for (const Tsynthspike& s : cast.spikes)
      if (s.probe == p + 1 && s.time >= 2.0) expected.push_back(s.time);
    const std::vector<double> found = detect(with.shear[p]);
    ASSERT_EQ(found.size(), expected.size());
    // The converted shear lags the raw signal's derivative by up to two samples.
    for (std::size_t k = 0; k < found.size(); ++k) EXPECT_NEAR(found[k], expected[k], 3.0 / fs);
  }
}

}  // namespace
