// Spike check, detrending and linear regression.
#pragma once

#include <string>

// Blockwise spike removal: values more than sfak standard deviations from the block mean are
// removed repeatedly and the holes filled by linear interpolation. nint grows by the number of
// values that were missing after clipping (values that are not finite numbers count as
// missing). Sets msg to "Number of lines to small for averaging!" when there is no block
// (n or block_len below 1); does nothing when msg is not empty or sfak <= 1. When replaced is
// given (n entries), replaced[i] is set to 1 for every value that was missing after clipping
// and so replaced; other entries are left as they are.
void devchk(double* values, int n, int block_len, double sfak, double marker, int& nint,
            std::string& msg, char* replaced = nullptr);
// Removes the least-squares line over the index 0..n-1 from the valid values; with fewer than
// two valid values sets all values to 0 and msg to "detrend: linreg: number of valid data to
// small".
void detrend(double* values, int n, std::string& msg);
// Least-squares line y = slope x + intercept through the pairs where both x and y are valid;
// fewer than two pairs, or no line through them (equal x), give missing_value for both and
// msg "linreg: number of valid data to small".
void linreg(const double* x, const double* y, int n, std::string& msg, double& slope,
            double& intercept);
