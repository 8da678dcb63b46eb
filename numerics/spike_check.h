// Spike check, detrending and linear regression.
#pragma once

#include <string>

// Blockwise spike removal: values more than sfak standard deviations from the block mean are
// removed repeatedly and the holes filled by linear interpolation. nint grows by the number of
// values that were missing after clipping. Does nothing when msg is not empty.
void devchk(double* values, int n, int block_len, double sfak, double marker, int& nint,
            std::string& msg);
// Removes the least-squares line over the index 0..n-1 from the valid values.
void detrend(double* values, int n, std::string& msg);
// Least-squares line through the pairs where both x and y are valid.
void linreg(const double* x, const double* y, int n, std::string& msg, double& slope,
            double& intercept);
