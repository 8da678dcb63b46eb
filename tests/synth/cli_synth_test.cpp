// quenor-cli synth, run as a user would run it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "synth/synthetic_mrd.h"
#include "tests/synth/synth_fixture.h"

namespace {

// Each case runs the command in a fresh directory and compares both written files byte for byte
// with the library's rendering of the expected parameters. An option that lands in the wrong field
// therefore changes the bytes and fails its case. The bare "synth cast.mrd" case ties the option
// defaults to a default-constructed Tsynthparams.
TEST(CliSynth, WritesTheCastOfItsOptions) {
  struct Case {
    std::string args;
    Tsynthparams params;
  };
  // Sets only the five basic fields and leaves every other field at its default. The contaminated,
  // instrument, thermistor and field cases add their extra fields on top of this.
  auto with = [](int version, double minutes, double speed, int mode, std::uint64_t seed) {
    Tsynthparams p;
    p.version = version;
    p.minutes = minutes;
    p.speed = speed;
    p.mode = mode;
    p.seed = seed;
    return p;
  };
  // Cases that omit --version, --speed or --mode still expect version 4, speed 0.7 and mode 0, so
  // the command must fill in exactly these when the options are absent.
  Tsynthparams contaminated = with(4, 0.2, 0.7, 0, 3);
  // "--profile 0:1e-9,4:3e-7" must become these two top:epsilon layers, and "--vibration
  // 0.02:30,75.5" must become an amplitude followed by its list of lines.
  contaminated.layers = {{0.0, 1e-9}, {4.0, 3e-7}};
  contaminated.vibration = 0.02;
  contaminated.vibration_lines = {30.0, 75.5};
  contaminated.spikes_per_minute = 20.0;
  Tsynthparams instrument = with(4, 0.2, 0.7, 0, 2);
  instrument.probe_k0 = {50.0};
  instrument.aa_cutoff = 98.0;
  // "--chi" fills chi_layers, not layers, and every ntc_ value is taken only together with --ntc.
  Tsynthparams thermistor = with(3, 0.2, 0.5, 0, 4);
  thermistor.ntc = true;
  thermistor.chi_layers = {{0.0, 1e-9}, {3.0, 1e-7}};
  thermistor.ntc_tau = 7.0;
  thermistor.ntc_tau_exp = -0.5;
  thermistor.ntc_poles = 1;
  thermistor.ntc_noise = 1e-3;
  Tsynthparams field = with(4, 0.2, 0.9, 0, 5);
  field.probe_k0 = {45.0, 56.0};
  field.aa_cutoff = 100.0;
  field.shear_noise = 0.01;
  // The checks after the loop reuse cases[2] and cases.back() by position, so inserting a case in
  // the middle or at the end changes what those checks test.
  const std::vector<Case> cases = {
      {"synth cast.mrd", Tsynthparams{}},
      {"synth --version 3 --minutes 0.2 --speed 0.5 --seed 4 --ntc --chi 0:1e-9,3:1e-7 "
       "--ntc-tau 7 --ntc-tau-exp -0.5 --ntc-poles 1 --ntc-noise 0.001 cast.mrd",
       thermistor},
      {"synth --minutes 0.2 --seed 2 --probe-k0 50 --aa 98 cast.mrd", instrument},
      {"synth --minutes 0.2 --seed 3 --profile 0:1e-9,4:3e-7 --vibration 0.02:30,75.5 --spikes 20 "
       "cast.mrd",
       contaminated},
      {"synth --version 3 --minutes 0.2 --speed 0.5 --mode 1 --seed 9 cast.mrd",
       with(3, 0.2, 0.5, 1, 9)},
      {"synth --mode 2 --minutes 0.3 --speed 1.2 --seed 123456789012 cast.mrd",
       with(4, 0.3, 1.2, 2, 123456789012)},
      {"synth --minutes 0.2 --speed 0.9 --seed 5 --probe-k0 45,56 --aa 100 --shear-noise 0.01 "
       "cast.mrd",
       field},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Tsynth_dir dir;
    const Tcli_run run = run_cli(c.args, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The run prints both written paths, relative to the working directory. The truth file's name
    // is the output's stem followed by "_truth.csv".
    EXPECT_EQ(run.out, "./cast.mrd\n./cast_truth.csv\n");
    // The expected cast comes from the same parameters and seed. The byte comparison therefore
    // holds only if the command built its cast from identical parameters.
    const Tsynthcast cast = make_synthetic_cast(c.params);
    EXPECT_TRUE(read_bytes(dir.file("cast.mrd")) == synthetic_mrd_content(cast, c.params));
    EXPECT_EQ(read_bytes(dir.file("cast_truth.csv")), synthetic_truth_content(cast));
  }
  Tsynth_dir dir;
  // rfind(..., 0) == 0 requires the truth file to begin with this instrument line, including
  // aa_order and the other values that the options do not set.
  ASSERT_EQ(run_cli(cases[2].args, dir.path()).status, 0);
  EXPECT_EQ(
      read_bytes(dir.file("cast_truth.csv"))
          .rfind("# instrument probe_k0=50 aa=98 aa_order=8 integral=exact rate=seawater_nu\r\n",
                 0),
      0u);
  Tsynth_dir field_dir;
  ASSERT_EQ(run_cli(cases.back().args, field_dir.path()).status, 0);
  // The field case lists both k0 values with a comma and appends shear_noise to the same first
  // line.
  EXPECT_EQ(read_bytes(field_dir.file("cast_truth.csv"))
                .rfind("# instrument probe_k0=45,56 aa=100 aa_order=8 integral=exact "
                       "rate=seawater_nu shear_noise=0.01\r\n",
                       0),
            0u);
}

// Each argument set must be refused as a usage error: status 2, a message on stderr, and no file
// at all in the directory. Among them are a missing output name, values out of range, malformed
// lists, and NTC options given without --ntc.
TEST(CliSynth, UsageErrorsExitWithTwoAndWriteNothing) {
  for (const char* args :
       {"synth", "synth --version 5 cast.mrd", "synth --mode 3 cast.mrd",
        "synth --minutes 0 cast.mrd", "synth --speed 4 cast.mrd", "synth --seed x cast.mrd",
        "synth --bogus 1 cast.mrd", "synth a.mrd b.mrd", "synth --profile 3:1e-9,2:1e-8 cast.mrd",
        "synth --profile 0:1e-9:5 cast.mrd", "synth --vibration 0.1:600 cast.mrd",
        "synth --vibration x cast.mrd", "synth --spikes 601 cast.mrd",
        "synth --probe-k0 5 cast.mrd", "synth --aa 512 cast.mrd", "synth --aa -1 cast.mrd",
        "synth --chi 0:1e-8 cast.mrd", "synth --ntc-tau 5 cast.mrd",
        "synth --ntc --chi 0:1 cast.mrd", "synth --ntc --ntc-poles 3 cast.mrd",
        "synth --ntc --ntc-tau -1 cast.mrd", "synth --ntc --ntc-tau-exp 1 cast.mrd",
        "synth --ntc --ntc-noise 1 cast.mrd", "synth --probe-k0 45,56,60 cast.mrd", "synth --probe-k0 45,x cast.mrd",
        "synth --shear-noise -0.1 cast.mrd", "synth --shear-noise 11 cast.mrd"}) {
    SCOPED_TRACE(args);
    Tsynth_dir dir;
    const Tcli_run run = run_cli(args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// A failed write must end with status 1, not the usage status 2, and must print nothing on stdout.
TEST(CliSynth, WriteFailureExitsWithOne) {
  Tsynth_dir dir;
  // A directory of the output's name cannot be replaced by the file.
  std::filesystem::create_directory(dir.file("taken.mrd"));
  const Tcli_run run = run_cli("synth --overwrite --minutes 0.1 taken.mrd", dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "synth: File I/O error\r\noutput file \"./taken.mrd\" was not written! (is a "
            "directory)\n");
  // The directory in the way must remain empty and must not be replaced.
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("taken.mrd")));
  // Only that directory may remain, so any temporary file the write created must have been removed
  // after the failure.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file is left";
}

}  // namespace
