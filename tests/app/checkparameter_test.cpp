/*
 * Checks the settings validation: each table case changes one or more fields of the defaults, and
 * the test compares both the returned flag and the whole message against the expected failure
 * texts in their expected order. Further tests pin the message layout literally. They also check
 * that a passing validation fills the shear and alignment counts and numeric lists from their text
 * fields, and that those lists keep their previous contents when they are not rebuilt.
 */
#include "app/checkparameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Every case starts from this fresh baseline, and the table depends on its values. Two cases show
// the default fft_len is 1024 and diss_len is 2048: diss_len 2047 fails, and diss_len 2048 gives 2
// * 2048 / 1024 - 1 = 3 segments. The f_aa case of 512 Hz at half the rate shows the sampling
// frequency is 1024.
Tsettings defaults() {
  Tsettings s;
  default_settings(s);
  return s;
}

// The collected message as the validation must build it from the failed checks' texts.
std::string expected_message(const std::vector<std::string>& failures) {
  // A pass must leave the message empty, not unchanged; the main test seeds it with "stale" to
  // catch that.
  if (failures.empty()) return "";
  // Every failure is preceded by CRLF, so an empty line follows the heading and nothing follows
  // the last failure. For example, {"A", "B"} gives heading, CRLF, CRLF, "A", CRLF, "B".
  std::string text = "Check of input parameters fault!\r\n";
  for (const std::string& f : failures) text += "\r\n" + f;
  return text;
}

// what labels the SCOPED_TRACE, change edits the defaults, and failures lists the texts in the
// order the validation reports them; an empty list means the settings must pass.
struct Tcheck_case {
  const char* what;
  std::function<void(Tsettings&)> change;
  std::vector<std::string> failures;
};

// Reused by several cases, because a shear count mismatch can follow from other changes, such as
// clearing the shear sensor names.
const std::string mismatch_shear =
    "Mismatch between number of shear sensors and shear sensitivities.";
const std::string mismatch_align =
    "Mismatch between number of alignment sensors and alignment values.";

// Order inside each failures list matters, because the message is compared as one string.
const std::vector<Tcheck_case> check_cases = {
    {"defaults pass", [](Tsettings&) {}, {}},
    {"no pressure sensor",
     [](Tsettings& s) { s.sname_press.clear(); },
     {"No pressure sensor specified."}},
    {"no shear sensor also mismatches the default sensitivity",
     [](Tsettings& s) { s.sname_shear.clear(); },
     {"No shear sensor specified.", mismatch_shear}},
    {"no temperature sensor",
     [](Tsettings& s) { s.sname_temp.clear(); },
     {"No temperature sensor specified!"}},
    {"no acceleration sensor",
     [](Tsettings& s) { s.sname_acc.clear(); },
     {"No acceleration sensor specified!"}},
    {"towed without velocity sensor; inverted range passes when towed",
     [](Tsettings& s) {
       // With vert_mode 2 the inverted pressure range (10 > 5) draws no failure, so the velocity
       // sensor is the only complaint.
       s.vert_mode = 2;
       s.press_min = 10;
       s.press_max = 5;
     },
     {"No velocity sensor specified!"}},
    {"towed with velocity sensor and inverted range",
     [](Tsettings& s) {
       // Naming a velocity sensor clears the last failure, so this towed case passes despite min >
       // max.
       s.vert_mode = 2;
       s.sname_vel = "speed";
       s.press_min = 10;
       s.press_max = 5;
     },
     {}},
    {"raising needs no velocity sensor", [](Tsettings& s) { s.vert_mode = 1; }, {}},
    {"density bounds themselves pass", [](Tsettings& s) { s.density = 990; }, {}},
    {"density upper bound passes", [](Tsettings& s) { s.density = 1100; }, {}},
    {"density too low", [](Tsettings& s) { s.density = 989.9; }, {"Wrong density value."}},
    {"density too high", [](Tsettings& s) { s.density = 1100.1; }, {"Wrong density value."}},
    {"density no number", [](Tsettings& s) { s.density = std::nan(""); }, {"Wrong density value."}},
    {"sampling frequency zero",
     [](Tsettings& s) { s.sfrequency = 0; },
     {"Wrong sampling frequency value."}},
    {"negative minimum speed",
     [](Tsettings& s) { s.minspeed = -0.01; },
     {"Wrong minimum velocity for raw data cut."}},
    {"minimum speed zero passes", [](Tsettings& s) { s.minspeed = 0; }, {}},
    {"pressure bound -1 passes",
     [](Tsettings& s) {
       // -1 is accepted as a bound, so -1 to -0.5 passes; the next case shows -1.5 is refused.
       s.press_min = -1;
       s.press_max = -0.5;
     },
     {}},
    {"pressure minimum below -1",
     [](Tsettings& s) { s.press_min = -1.5; },
     {"Wrong minimum pressure/distance range."}},
    {"both bounds below -1 and inverted",
     [](Tsettings& s) {
       // Each bound is reported separately and the ordering check still runs afterwards, giving
       // three messages in this order.
       s.press_min = -2;
       s.press_max = -3;
     },
     {"Wrong minimum pressure/distance range.", "Wrong maximum pressure/distance range.",
      "Minimum pressure/distance range >= maximum range."}},
    {"equal pressure bounds",
     [](Tsettings& s) {
       // The ordering check is strict: equal bounds fail just as min > max does.
       s.press_min = 20;
       s.press_max = 20;
     },
     {"Minimum pressure/distance range >= maximum range."}},
    {"step zero", [](Tsettings& s) { s.press_step = 0; }, {"Wrong pressure/distance step."}},
    {"wave numbers equal",
     [](Tsettings& s) {
       // Wave numbers follow the same strict rule as the pressure bounds.
       s.wave_min = 10;
       s.wave_max = 10;
     },
     {"Minimum cut off wave number range >= maximum range."}},
    {"wave minimum zero",
     [](Tsettings& s) { s.wave_min = 0; },
     {"Wrong minimum cut off wave number range."}},
    {"wave maximum negative",
     [](Tsettings& s) { s.wave_max = -1; },
     {"Wrong maximum cut off wave number range.",
      "Minimum cut off wave number range >= maximum range."}},
    {"unknown estimate",
     [](Tsettings& s) { s.eps_method = 2; },
     {"Wrong dissipation estimate setting: eps_method must be 0 (quick estimate) or 1 "
      "(corrected estimate)."}},
    {"segment not a power of two",
     [](Tsettings& s) { s.fft_len = 1000; },
     {"Wrong dissipation estimate setting: fft_len must be a power of two from 64 to 8192."}},
    {"segment too long",
     [](Tsettings& s) { s.fft_len = 16384; },
     {"Wrong dissipation estimate setting: fft_len must be a power of two from 64 to 8192."}},
    {"window shorter than two segments",
     [](Tsettings& s) { s.diss_len = 2047; },
     {"Wrong dissipation estimate setting: diss_len must be at least 2 * fft_len."}},
    {"vibration removal neither on nor off",
     [](Tsettings& s) { s.goodman = 2; },
     {"Wrong dissipation estimate setting: goodman must be 0 (no vibration removal) or 1."}},
    {"fit's log bias neither removed nor kept",
     [](Tsettings& s) { s.isr_unbiased = 2; },
     {"Wrong dissipation estimate setting: isr_unbiased must be 0 (the inertial-subrange fit "
      "takes the log of the spectrum as it is) or 1 (its mean log bias removed)."}},
    {"probe response below any probe's",
     [](Tsettings& s) { s.probe_k0 = "5"; },
     {"Wrong dissipation estimate setting: probe_k0 must be 0 (no probe response correction) "
      "or from 10 to 1000 cpm."}},
    {"no probe response correction", [](Tsettings& s) { s.probe_k0 = "0"; }, {}},
    {"one probe response per probe",
     [](Tsettings& s) {
       // probe_k0 may hold one value per shear probe, so two probes with two responses pass; the
       // next case refuses two responses for the default single probe.
       s.sname_shear = "she1,she2";
       s.shear_sensi = "0.003,0.003";
       s.probe_k0 = "45,56";
     },
     {}},
    {"probe responses for more probes than there are",
     [](Tsettings& s) { s.probe_k0 = "45,56"; },
     {"Wrong dissipation estimate setting: probe_k0 must hold one value for every probe or one "
      "per shear probe (1)."}},
    {"stated shear noise below zero",
     [](Tsettings& s) { s.shear_noise = "-0.01"; },
     {"Wrong dissipation estimate setting: shear_noise must be 0 (estimated from the quietest "
      "spectra) or above 0 up to 10 (1/s rms)."}},
    {"anti-aliasing cut-off at half the sampling rate", [](Tsettings& s) { s.f_aa = 512; }, {}},
    {"anti-aliasing cut-off above half the sampling rate",
     [](Tsettings& s) { s.f_aa = 600; },
     {"Wrong dissipation estimate setting: f_aa must be 0 (none declared: half the sampling "
      "rate) or above 0 up to half the sampling rate (512 Hz)."}},
    {"despike method unknown",
     [](Tsettings& s) { s.shear_despike = -1; },
     {"Wrong shear despike setting: shear_despike must be 0 (block spike check) or 1 "
      "(collision despike)."}},
    {"profiles neither 0 nor 1",
     [](Tsettings& s) { s.profiles = 2; },
     {"Wrong profiles setting: profiles must be 0 (first profile) or 1 (every profile)."}},
    {"negative shortest profile",
     [](Tsettings& s) { s.profile_min = -1; },
     {"Wrong minimum profile length: profile_min must be 0 or greater."}},
    // Three segments per window carry two acceleration sensors (3 > 2.04), not three.
    {"two acceleration sensors in three segments",
     [](Tsettings& s) {
       // Takes the default goodman and window. Segments per window are 2 * diss_len / fft_len - 1,
       // compared against 1.02 times the number of acceleration sensors.
       s.eps_method = 1;
       s.sname_acc = "ax,ay";
     },
     {}},
    {"three acceleration sensors in three segments",
     [](Tsettings& s) {
       // With 3 sensors: 2 * 2048 / 1024 - 1 = 3, which is not above 3.06, so the case fails.
       s.eps_method = 1;
       s.diss_len = 2048;
       s.sname_acc = "ax,ay,az";
     },
     {"Wrong dissipation estimate setting: goodman 1 with 3 acceleration sensors needs more "
      "segments per window than 1.02 times that (2 * diss_len / fft_len - 1 = 3): raise "
      "diss_len or set goodman 0."}},
    {"three acceleration sensors in seven segments",
     [](Tsettings& s) {
       // Doubling diss_len gives 2 * 4096 / 1024 - 1 = 7 > 3.06, which passes.
       s.eps_method = 1;
       s.sname_acc = "ax,ay,az";
       s.diss_len = 4096;
     },
     {}},
    {"three acceleration sensors without removal",
     [](Tsettings& s) {
       // With goodman 0 the segment rule is not applied at all.
       s.eps_method = 1;
       s.sname_acc = "ax,ay,az";
       s.goodman = 0;
     },
     {}},
    {"nine acceleration sensors",
     [](Tsettings& s) {
       // diss_len 65536 gives 127 segments, which satisfies the segment rule, so only the cap of
       // eight sensors can fail.
       s.eps_method = 1;
       s.sname_acc = "a1,a2,a3,a4,a5,a6,a7,a8,a9";
       s.diss_len = 65536;
     },
     {"Wrong dissipation estimate setting: goodman 1 takes at most 8 acceleration sensors."}},
    {"two shear sensors, one sensitivity",
     [](Tsettings& s) { s.sname_shear = "she1,she2"; },
     {mismatch_shear}},
    {"negative second sensitivity",
     [](Tsettings& s) {
       // A blank after the comma is tolerated, and positions in the message count from 1.
       s.sname_shear = "she1,she2";
       s.shear_sensi = "0.003, -0.002";
     },
     {"Wrong value of shear sensitivity 2."}},
    {"decimal comma makes two entries",
     [](Tsettings& s) { s.shear_sensi = "0,003"; },
     {mismatch_shear}},
    {"blank separates sensitivities",
     [](Tsettings& s) {
       // Blanks separate entries just as commas do, so two names match two sensitivities.
       s.sname_shear = "she1 she2";
       s.shear_sensi = "0.003 0.004";
     },
     {}},
    {"every bad sensitivity is named",
     [](Tsettings& s) {
       // A non-number and zero are both refused, and each bad entry is reported with its own
       // position (1 and 3), while 0.1 passes.
       s.sname_shear = "a,b,c";
       s.shear_sensi = "x,0.1,0";
     },
     {"Wrong value of shear sensitivity 1.", "Wrong value of shear sensitivity 3."}},
    {"alignment distance out of range",
     [](Tsettings& s) {
       // 2.5 is outside the accepted distances; together with the next case and
       // DerivesTheNumericLists, both -2 and 2 are shown to pass.
       s.sname_alig = "temp,cond";
       s.press_alig = "0.5, 2.5";
     },
     {"Wrong value of sensor alignment 2."}},
    {"alignment distance at the bound passes",
     [](Tsettings& s) {
       s.sname_alig = "temp,cond";
       s.press_alig = "0.5,-2";
     },
     {}},
    {"alignment distance no number",
     [](Tsettings& s) {
       // A text that is not a number is reported as a wrong value, not as a count mismatch.
       s.sname_alig = "temp";
       s.press_alig = "abc";
     },
     {"Wrong value of sensor alignment 1."}},
    {"alignment count mismatch",
     [](Tsettings& s) {
       // One distance for two sensors fails only the count check, not the per-value check.
       s.sname_alig = "temp,cond";
       s.press_alig = "0.1";
     },
     {mismatch_align}},
    {"distances without sensors are not checked", [](Tsettings& s) { s.press_alig = "junk"; }, {}},
    {"chi with the corrected estimate passes",
     [](Tsettings& s) {
       // chi_method 2 needs eps_method 1, and two thermistor channels are within the allowed one
       // or two.
       s.eps_method = 1;
       s.chi_method = 2;
       s.sname_ntc = "ntc1,ntc2";
     },
     {}},
    {"chi without the corrected estimate",
     [](Tsettings& s) { s.chi_method = 1; },
     {"Wrong temperature microstructure setting: chi_method 1 needs eps_method 1 (the corrected "
      "estimate, whose windows, segments and epsilon the chi estimate shares)."}},
    {"chi settings out of range, each named",
     [](Tsettings& s) {
       // Every chi setting out of range is reported separately, in this order; ntc_tau_fit 1 is
       // refused here because chi_method is 2.
       s.eps_method = 1;
       s.chi_method = 2;
       s.sname_ntc = "a,b,c";
       s.ntc_poles = 3;
       s.ntc_tau = 0;
       s.ntc_tau_exp = 1;
       s.ntc_tau_fit = 1;
       s.chi_model = 2;
     },
     {"Wrong temperature microstructure setting: sname_ntc must name one or two fast thermistor "
      "channels.",
      "Wrong temperature microstructure setting: ntc_poles must be 1 or 2.",
      "Wrong temperature microstructure setting: ntc_tau must be above 0 and at most 100 (ms at "
      "1 m/s).",
      "Wrong temperature microstructure setting: ntc_tau_exp must be from -2 to 0.",
      "Wrong temperature microstructure setting: ntc_tau_fit 1 needs chi_method 1 (the fit takes "
      "the Batchelor wavenumber from the shear epsilon).",
      "Wrong temperature microstructure setting: chi_model must be 0 (Kraichnan) or 1 "
      "(Batchelor)."}},
    {"chi settings unchecked while chi_method is 0",
     [](Tsettings& s) {
       // The default chi_method 0 skips every chi check, so an empty channel list and 7 poles both
       // pass.
       s.sname_ntc = "";
       s.ntc_poles = 7;
     },
     {}},
    {"chi_method out of range",
     [](Tsettings& s) { s.chi_method = 5; },
     {"Wrong temperature microstructure setting: chi_method must be 0 (none), 1 (with the shear "
      "epsilon) or 2 (maximum likelihood).",
      "Wrong temperature microstructure setting: chi_method 5 needs eps_method 1 (the corrected "
      "estimate, whose windows, segments and epsilon the chi estimate shares)."}},
    {"every failure in check order",
     [](Tsettings& s) {
       // Pins the relative order of the checks: sensors, density, sampling frequency, step, wave
       // numbers, sensitivities, then alignment. wave_min 40 fails only the ordering check against
       // the default maximum.
       s.sname_press.clear();
       s.sname_acc.clear();
       s.density = 0;
       s.sfrequency = -1;
       s.press_step = -0.5;
       s.wave_min = 40;
       s.shear_sensi = "0";
       s.sname_alig = "temp";
       s.press_alig = "3";
     },
     {"No pressure sensor specified.", "No acceleration sensor specified!", "Wrong density value.",
      "Wrong sampling frequency value.", "Wrong pressure/distance step.",
      "Minimum cut off wave number range >= maximum range.", "Wrong value of shear sensitivity 1.",
      "Wrong value of sensor alignment 1."}},
};

TEST(Checkparameter, CollectsEveryFailedCheckInOrder) {
  for (const Tcheck_case& c : check_cases) {
    SCOPED_TRACE(c.what);
    Tsettings s = defaults();
    c.change(s);
    // Seeded non-empty so that a pass must actively clear the message.
    std::string message = "stale";
    const bool ok = checkparameter(s, message);
    // The flag must be true exactly when no failure is expected.
    EXPECT_EQ(ok, c.failures.empty());
    EXPECT_EQ(message, expected_message(c.failures));
  }
}

// Spelled out literally rather than through expected_message, so a change in both the layout and
// the helper cannot go unnoticed.
TEST(Checkparameter, MessageShowsHeadingEmptyLineAndOneFailurePerLine) {
  Tsettings s = defaults();
  s.sname_temp.clear();
  s.sfrequency = 0;
  std::string message;
  ASSERT_FALSE(checkparameter(s, message));
  EXPECT_EQ(message,
            "Check of input parameters fault!\r\n\r\nNo temperature sensor specified!\r\n"
            "Wrong sampling frequency value.");
}

// Mixes separators and notation: comma plus blank, a blank, exponent form, and a quoted name with
// a blank that counts as one entry, giving three alignment names for three distances.
TEST(Checkparameter, DerivesTheNumericLists) {
  Tsettings s = defaults();
  s.sname_shear = "she1, she2";
  s.shear_sensi = "0.0031 7.5E-4";
  s.sname_alig = "temp cond \"c 3\"";
  s.press_alig = "0.25,-2,2";
  std::string message;
  ASSERT_TRUE(checkparameter(s, message)) << message;
  EXPECT_EQ(s.n_shear, 2);
  // Exact equality: the parsed doubles must equal the literals' own values.
  EXPECT_EQ(s.shear_sens, (std::vector<double>{0.0031, 7.5e-4}));
  EXPECT_EQ(s.n_align, 3);
  EXPECT_EQ(s.align_dist, (std::vector<double>{0.25, -2.0, 2.0}));
}

// The derived lists are rebuilt only when their check passes; otherwise they keep their earlier
// contents.
TEST(Checkparameter, ListsKeepTheirContentsWhenNotDerived) {
  Tsettings s = defaults();
  s.sname_alig = "temp";
  s.press_alig = "0.5";
  std::string message;
  ASSERT_TRUE(checkparameter(s, message));
  // Without alignment sensors the distances are left as the last validation made them.
  s.sname_alig.clear();
  s.press_alig.clear();
  // With no alignment names the count becomes 0, but the distances stay as the first call made
  // them.
  ASSERT_TRUE(checkparameter(s, message));
  EXPECT_EQ(s.n_align, 0);
  EXPECT_EQ(s.align_dist, std::vector<double>{0.5});
  // A mismatch leaves the sensitivities as they were.
  s.sname_shear = "a,b";
  EXPECT_FALSE(checkparameter(s, message));
  EXPECT_EQ(s.n_shear, 2);
  EXPECT_EQ(s.shear_sens, std::vector<double>{0.003});
}

}  // namespace
