// Running sums of a column's usable values (neither missing_value nor non-finite) and their
// count, so that the mean over any rows costs two look-ups: the windows' means of the
// corrected estimate and of the chi estimate.
#pragma once

#include <cmath>
#include <vector>

#include "dataset/opd_data.h"

struct Tprefix_mean {
  std::vector<double> sum;
  std::vector<int> count;
  // Of the values themselves, or with `bit` of the bits a value holds (0 or 1 per value).
  explicit Tprefix_mean(const std::vector<double>& v, int bit = 0)
      : sum(v.size() + 1, 0.0), count(v.size() + 1, 0) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      const bool ok = v[i] != missing_value && std::isfinite(v[i]);
      const double x = !ok ? 0.0 : bit == 0 ? v[i] : (static_cast<int>(v[i]) & bit) != 0;
      sum[i + 1] = sum[i] + x;
      count[i + 1] = count[i] + (ok ? 1 : 0);
    }
  }
  // Mean over rows [first, end); missing_value without a usable value.
  double mean(int first, int end) const {
    const int c = count[end] - count[first];
    return c > 0 ? (sum[end] - sum[first]) / c : missing_value;
  }
};
