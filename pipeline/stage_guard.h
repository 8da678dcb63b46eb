// Floating-point fault control shared by the processing stages.
//
// Invalid operations, divisions by zero and overflows are faults: they must never leave NaN or
// infinity in a dataset. The stages guard their own arithmetic at the source (guarded_quotient)
// and evaluate calls into the numerical routines that can meet out-of-range data through
// fault_free_value. As a last line of defence a stage clears the fault flags on entry and checks
// them after every step (check_step_faults); a step that still raised a fault ends the stage with
// an error text naming the step.
#pragma once

#include <cfenv>
#include <cmath>
#include <string>
#include <string_view>

#include "dataset/opd_data.h"

// The floating-point exceptions that count as faults, for the stages and the batch run alike.
inline constexpr int fp_fault_flags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Clears every floating-point exception flag of the calling thread.
void clear_fp_faults();

// Names the faults raised since the flags were last cleared ("invalid operation, division by
// zero, overflow" or part of it); empty when none.
std::string raised_fp_faults();

// When a fault flag is set, adds "floating-point fault in step \"<step>\"" to the error text (the
// whole text when it is empty, else after CR LF) and clears the flags.
void check_step_faults(std::string_view step, std::string& error);

// Runs one step of a stage while the error text is empty, then checks it for faults.
template <class Step>
void run_step(std::string_view step_name, std::string& error, Step&& step) {
  if (!error.empty()) return;
  step();
  check_step_faults(step_name, error);
}

// a / b, or missing_value when an operand is not finite, b is 0 or the quotient would overflow.
// Raises no fault.
double guarded_quotient(double a, double b);

// The value of f(), a call into a numerical routine, or missing_value when the call raised a
// fault or returned a value that is not finite. The caller's flags are left as they were.
// The compiler does not model the flags, so f must do its arithmetic inside such calls (in
// other translation units); arithmetic inlined into f could be moved past the flag test.
template <class F>
double fault_free_value(F&& f) {
  std::fexcept_t saved;
  std::fegetexceptflag(&saved, FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
  const double value = f();
  const bool fault = std::fetestexcept(fp_fault_flags) != 0;
  std::fesetexceptflag(&saved, FE_ALL_EXCEPT);
  return fault || !std::isfinite(value) ? missing_value : value;
}
