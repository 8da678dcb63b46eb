// Floating-point fault control of the stages.
#include "pipeline/stage_guard.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <thread>

#include "stage_fixtures.h"

namespace {

// Raises a real fault through arithmetic the compiler can neither fold nor move: an opaque call,
// like the numerical routines the stages call.
[[gnu::noinline]] double divide(double a, double b) {
  // Holding q in a volatile means the division is carried out even when the caller discards the
  // result, as the call at 251 does.
  volatile double x = a;
  volatile double y = b;
  volatile double q = x / y;
  return q;
}

TEST(StageGuard, AStepThatFaultedIsNamedInTheErrorText) {
  struct Tcase {
    int flag;
    std::string before, after;
  };
  const std::string text = "floating-point fault in step \"quick_eps\"";
  // Only divide-by-zero, invalid and overflow count as faults. An existing error text gets the new
  // message appended after a CRLF.
  const std::vector<Tcase> cases = {
      {FE_DIVBYZERO, "", text}, {FE_INVALID, "", text},
      {FE_OVERFLOW, "", text},  {FE_OVERFLOW, "earlier", "earlier\r\n" + text},
      {FE_INEXACT, "", ""},  // rounding is no fault
      {FE_UNDERFLOW, "", ""},   {0, "", ""},
  };
  for (const Tcase& c : cases) {
    // Resetting before each case keeps one case's raised flag from leaking into the next.
    clear_fp_faults();
    if (c.flag) std::feraiseexcept(c.flag);
    std::string error = c.before;
    check_step_faults("quick_eps", error);
    EXPECT_EQ(error, c.after) << c.flag;
    // check_step_faults is expected to leave no fault flag set, whatever it found.
    EXPECT_EQ(std::fetestexcept(fp_fault_flags), 0) << "the flags are cleared";
  }
}

TEST(StageGuard, RunStepSkipsOnceTheErrorTextIsSet) {
  clear_fp_faults();
  std::string error;
  int runs = 0;
  // The division by zero inside step "a" sets error. run_step then skips step "b", so runs stays
  // 1.
  run_step("a", error, [&] {
    ++runs;
    divide(1.0, 0.0);
  });
  EXPECT_EQ(error, "floating-point fault in step \"a\"");
  run_step("b", error, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

TEST(StageGuard, FaultFreeValueKeepsTheCallersFlags) {
  clear_fp_faults();
  EXPECT_EQ(fault_free_value([] { return divide(1.0, 0.0); }), missing_value);
  EXPECT_EQ(fault_free_value([] { return std::sqrt(divide(-1.0, 1.0)); }), missing_value);
  // DBL_MAX / 0.5 overflows, so it yields missing_value just as the division by zero and the
  // square root of -1 do.
  EXPECT_EQ(fault_free_value([] { return divide(DBL_MAX, 0.5); }), missing_value);
  EXPECT_EQ(fault_free_value([] { return divide(3.0, 2.0); }), 1.5);
  EXPECT_EQ(std::fetestexcept(fp_fault_flags), 0);
  // A flag raised before the call must still be set afterwards, so fault_free_value may only
  // discard what its callable raised.
  std::feraiseexcept(FE_INVALID);
  EXPECT_EQ(fault_free_value([] { return 2.0; }), 2.0);
  EXPECT_NE(std::fetestexcept(FE_INVALID), 0) << "a flag set before stays set";
  clear_fp_faults();
}

TEST(StageGuard, GuardedQuotientNeverFaults) {
  struct Tcase {
    double a, b, expected;
  };
  const double inf = HUGE_VAL;
  // DBL_MAX / 0.25 overflows while DBL_MAX / 2 stays finite. Infinite operands give missing_value
  // even though inf / 1 and 1 / -inf raise no IEEE flag. 1e-300 / 1e300 underflows to 0 and still
  // counts as a value.
  const std::vector<Tcase> cases = {
      {3.0, 2.0, 1.5},
      {-1.0, 4.0, -0.25},
      {1.0, 0.0, missing_value},
      {0.0, 0.0, missing_value},
      {DBL_MAX, 0.25, missing_value},
      {1.0e-300, 1.0e300, 0.0},  // underflow is no fault
      {inf, 1.0, missing_value},
      {1.0, -inf, missing_value},
      {DBL_MAX, 2.0, DBL_MAX / 2.0},
  };
  for (const Tcase& c : cases) {
    clear_fp_faults();
    EXPECT_EQ(guarded_quotient(c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(std::fetestexcept(fp_fault_flags), 0) << c.a << " / " << c.b;
  }
}

TEST(StageGuard, StagesClearFlagsLeftByTheCaller) {
  Topddata data = make_profile(8192, 1024.0, 2.0, 0.7);
  Tshear_args s;
  Teps_args e;
  // Flags left set before a stage must not become that stage's error text.
  std::feraiseexcept(FE_DIVBYZERO | FE_INVALID);
  run_shear(data, s);
  EXPECT_EQ(s.msg, "");
  std::feraiseexcept(FE_OVERFLOW);
  e.shear_names = s.shear_names;
  run_eps(data, e);
  EXPECT_EQ(e.msg, "");
}

TEST(StageGuard, HostileValuesGiveMissingValuesNotFaults) {
  // A cast at rest in the middle, a constant (straight-line) shear section and a conductivity
  // of 0: every row without a computable value holds missing_value and no step faults.
  const int n = 16384;
  Topddata data = make_profile(n, 1024.0, 2.0, 0.7);
  std::vector<double>& she1 = data.columns[find_column(data, "she1")].values;
  // Rows 6000 to 8999 of she1 hold the constant 5, a stretch with no shear variance.
  std::fill(she1.begin() + 6000, she1.begin() + 9000, 5.0);
  // A conductivity of 0 makes salinity uncomputable in every row.
  data.columns[find_column(data, "cond")].values.assign(n, 0.0);
  Tshear_args s;
  Teps_args e;
  EXPECT_EQ(run_chain(data, s, e), "");
  // This check passes while Sal holds missing_value in every row, so missing_value itself must be
  // a finite number.
  EXPECT_TRUE(all_finite(data));
  EXPECT_EQ(std::count(column(data, "Sal").begin(), column(data, "Sal").end(), missing_value),
            data.row_count);
  const std::vector<double>& e1 = column(data, "epsilon1");
  EXPECT_GT(std::count(e1.begin(), e1.end(), missing_value), 0)
      << "the constant stretch has no rate";
}

}  // namespace

namespace {

TEST(StageThreads, CastsOnTwoThreadsGiveTheSequentialResults) {
  // Fault flags are per thread and the mean-velocity threshold is atomic: a batch run may take
  // several files through the stages at once.
  auto process = [](unsigned seed, Topddata& out, std::string& msg) {
    // The seeds give rates of 0.6 and 0.61, so the two casts differ.
    out = make_profile(8192, 1024.0, 2.0, 0.6 + 0.01 * seed);
    Tshear_args s;
    s.min_speed = 0.3;
    s.align_names = "fluo";
    s.align_dist = {0.1};
    Teps_args e;
    msg = run_chain(out, s, e);
  };
  Topddata sequential[2], parallel[2];
  std::string seq_msg[2], par_msg[2];
  // The sequential runs come first and serve as the reference for the threaded ones.
  for (unsigned i = 0; i < 2; ++i) process(i, sequential[i], seq_msg[i]);
  std::thread first([&] { process(0, parallel[0], par_msg[0]); });
  std::thread second([&] { process(1, parallel[1], par_msg[1]); });
  first.join();
  second.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(par_msg[i], "");
    EXPECT_EQ(par_msg[i], seq_msg[i]);
    EXPECT_EQ(parallel[i].names, sequential[i].names);
    ASSERT_EQ(parallel[i].col_count, sequential[i].col_count);
    for (int c = 0; c < parallel[i].col_count; ++c) {
      // Every column must match exactly, not just within a tolerance.
      EXPECT_EQ(parallel[i].columns[c].values, sequential[i].columns[c].values) << c;
    }
  }
}

}  // namespace
