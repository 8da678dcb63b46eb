/*
 * Fault-flag helpers for the stages: clearing, naming and per-step checking of the flags, plus a
 * division that cannot raise a fault.
 */
#include "pipeline/stage_guard.h"

#include <cfloat>

void clear_fp_faults() { std::feclearexcept(FE_ALL_EXCEPT); }

std::string raised_fp_faults() {
  const int raised = std::fetestexcept(fp_fault_flags);
  std::string names;
  // Names are added in a fixed order, comma separated; invalid plus overflow gives "invalid
  // operation, overflow".
  auto add = [&](int flag, const char* name) {
    if ((raised & flag) == 0) return;
    if (!names.empty()) names += ", ";
    names += name;
  };
  add(FE_INVALID, "invalid operation");
  add(FE_DIVBYZERO, "division by zero");
  add(FE_OVERFLOW, "overflow");
  return names;
}

void check_step_faults(std::string_view step, std::string& error) {
  // Only invalid, divide-by-zero and overflow count; inexact and underflow flags are ignored.
  if (std::fetestexcept(fp_fault_flags) == 0) return;
  std::string text = "floating-point fault in step \"";
  text.append(step);
  text += "\"";
  if (error.empty()) {
    error = std::move(text);
  } else {
    error += "\r\n";
    error += text;
  }
  // All flags are cleared so the next check sees only faults raised after this one.
  clear_fp_faults();
}

double guarded_quotient(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || b == 0.0) return missing_value;
  // With |b| < 1 the quotient can overflow; half of DBL_MAX leaves room for the rounding.
  if (std::fabs(b) < 1.0 && std::fabs(a) > std::fabs(b) * (DBL_MAX / 2)) return missing_value;
  return a / b;
}
