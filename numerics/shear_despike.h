// Removal of the spikes plankton and debris cause when they hit a shear probe.
//
// A collision makes the probe ring with a large amplitude for some tens of milliseconds. The
// method (Lueck et al. 2024, Front. Mar. Sci. 11:1334327, section 3.2, with the parameters the
// ATOMIX shear-probe pages recommend for vertical profilers) compares each sample of the
// high-passed, rectified signal with a smoothed copy of it: a sample more than `threshold`
// times its neighbourhood's level is part of a spike. The spike and a margin around it (a
// shorter one before, a longer one after, for the ringing) are replaced by the mean of the
// signal just outside the margin, and the search is repeated until no spike is left.
#pragma once

// Constants of the method; defaults from the sources above.
struct Tshear_despike_params {
  double fs = 1024.0;      // sampling frequency [Hz]
  double threshold = 8.0;  // ratio of rectified to smoothed rectified signal for a spike
  double high_pass = 0.1;  // first-order Butterworth high-pass before rectifying [Hz]
  double smooth = 0.5;     // first-order Butterworth low-pass of the rectified signal [Hz]
  double before = 0.02;    // time replaced before a spike [s]
  double after = 0.04;     // time replaced after a spike [s]
  double mean_span = 0.5;  // time on each side whose mean replaces the spike [s]
  int max_passes = 8;      // passes that replace spikes at most (ATOMIX's limit); later spikes stay
};

// Marks in the `replaced` array of despike_shear (bits).
inline constexpr char despike_replaced = 1;  // the sample was replaced
inline constexpr char despike_left = 2;      // a spike still found after the last allowed pass

// What a despike run did.
struct Tshear_despike_result {
  int replaced = 0;  // samples replaced (spikes and their margins)
  int passes = 0;    // searches that found and replaced a spike
  int left = 0;      // samples of spikes left after max_passes passes (still found by one more search)
};

// Despikes values[0..n-1] in place. Values that are the marker or not finite stay as they
// are and take no part (the filters see the last usable value in their place). Spikes are
// searched only when both cut-offs lie below half of fs. replaced, when given (n entries), gets
// despike_replaced at every replaced sample and despike_left at the samples (with margins) of
// the spikes a search after the last allowed pass still finds, and is left as it is elsewhere.
// Cost: O(n) per pass.
Tshear_despike_result despike_shear(double* values, int n, const Tshear_despike_params& params,
                                    double marker, char* replaced = nullptr);
