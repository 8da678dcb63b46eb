// The mean-velocity threshold [m/s] of the shear stage's alignment step.
//
// Process-wide state: it keeps its value from one shear stage call to the next for the life of
// the process. It starts at 0.3. A call with a nonzero minimum speed sets it to that speed
// before using it; a call with minimum speed 0 uses the value an earlier call left.
//
// The value is atomic, so stages running on several threads read and write it safely. A batch
// run that processes files on threads fixes the run's value at its start with
// set_vmean_threshold (normally with the value it read before the run, so the carry-over from
// earlier runs is kept). Every file of one run has the same minimum speed, so every file of the
// run then uses the same threshold whatever order the threads take: the minimum speed itself
// when it is nonzero, else the value fixed at the start.
#pragma once

inline constexpr double vmean_threshold_initial = 0.3;

double vmean_threshold();
void set_vmean_threshold(double value);
