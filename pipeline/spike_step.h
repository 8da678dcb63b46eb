// The spike check step as both stages run it on one column.
#pragma once

#include <string>
#include <vector>

inline constexpr int spike_block_len = 40;
inline constexpr double spike_sfak = 2.7;

// Name of the shear stage's column marking the samples of shear probe `probe` (from 1) that
// the spike check replaced.
inline std::string despiked_column_name(int probe) { return "despiked" + std::to_string(probe); }

// Despikes a shear probe's values[0..n-1] in place for collisions (numerics/shear_despike.h),
// sampled at fs [Hz]. Logs "despike <name>, replaced values = <n>, passes = <p>" and returns
// the passes. replaced as for spike_check_column.
int despike_shear_column(double* values, int n, const std::string& name, double fs,
                          std::vector<std::string>& log, char* replaced = nullptr);

// Cleans values[0..n-1] in place. Success logs "devchk <name>, sfak = 2.7, nint values = <n>";
// failure appends CR LF and the check's message to the error text. replaced, when given (n
// entries), gets 1 at every value the check replaced.
void spike_check_column(double* values, int n, const std::string& name, std::string& error,
                        std::vector<std::string>& log, char* replaced = nullptr);
