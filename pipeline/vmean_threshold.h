// The mean-velocity threshold [m/s] of the shear stage's alignment step.
//
// Process-wide state: it keeps its value from one shear stage call to the next for the life of
// the process. It starts at 0.3. A call with a nonzero minimum speed sets it to that speed
// before using it; a call with minimum speed 0 uses the value an earlier call left.
//
// The value is atomic, so stages running on several threads read and write it safely. It
// changes only in the alignment step, and every file of one batch run has the same minimum
// speed, so the files of a run use the same threshold whatever order threads take them in:
// the minimum speed itself when it is nonzero, else the value the run started with.
#pragma once

inline constexpr double vmean_threshold_initial = 0.3;

double vmean_threshold();
void set_vmean_threshold(double value);
