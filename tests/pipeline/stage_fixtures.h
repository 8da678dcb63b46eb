// Small datasets and argument records for the stage tests, and a driver that takes a dataset
// through both stages the way a batch run does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "pipeline/eps_stage.h"
#include "pipeline/shear_stage.h"

struct Tcolumn_def {
  std::string name;
  std::string unit;
  std::vector<double> values;
};

// A dataset holding the given numeric columns (all of the same length).
Topddata make_dataset(const std::vector<Tcolumn_def>& columns);
// Column values by name; fails the current test and returns an empty column when absent.
const std::vector<double>& column(const Topddata& data, const std::string& name);
// n values f(0), f(1), ..., f(n-1).
std::vector<double> series(int n, const std::function<double(int)>& f);
// n values of seeded Gaussian noise of the given standard deviation.
std::vector<double> noise(int n, double sigma, unsigned seed);

// A profile at fs Hz with pressure moving by `rate` dbar/s from p0 (exact straight line),
// two noisy raw shear channels "she1", "she2", "temp", "acc", "cond" and a ramp "fluo"
// (fluo[i] = i) that no step touches unless it is aligned.
Topddata make_profile(int n, double fs, double p0, double rate);

// What the shear stage hands on for a probe moving at `speed` m/s (negative: rising) through
// turbulence of rate eps W/kg at 10 degC, sampled at fs Hz: "press" (from 10 dbar),
// "Shear1", "Shear2" (independent series with the model spectrum), "temp", "cond", "vel",
// "Time" and "pshear".
Topddata make_shear_output(int n, double fs, double speed, double eps);

// The shear stage's record with the small profile's names and defaults, plus the stage's log
// and error text.
struct Tshear_args : Tshear_params {
  Tshear_args();
  std::vector<std::string> log;
  std::string msg;
};

// Runs the shear stage with `a`; the stage's outputs land in a (shear_names, vel_name, log, msg).
void run_shear(Topddata& data, Tshear_args& a);

struct Teps_args : Teps_params {
  Teps_args();
  Teps_sections* sections = nullptr;  // receives the corrected estimate's section table
  std::vector<std::string> log;
  std::string msg;
};

void run_eps(Topddata& data, Teps_args& a);

// Both stages as the batch run chains them: the dissipation stage gets the shear and velocity
// names the shear stage handed back. Returns the first non-empty error text.
std::string run_chain(Topddata& data, Tshear_args& s, Teps_args& e);

// Median of the values (at least one).
double median(std::vector<double> v);

// True when every numeric cell of the dataset is a finite number.
bool all_finite(const Topddata& data);
