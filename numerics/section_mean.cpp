#include "numerics/section_mean.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "numerics/lognormal_mean.h"

namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// SplitMix64 (Steele, Lea and Flood 2014, OOPSLA '14, 453-472): a small generator whose
// sequence is fixed by its seed on every platform, unlike the standard library's distributions.
class Tsplitmix {
 public:
  explicit Tsplitmix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // An index below n (Lemire 2019, ACM TOMACS 29, 3: multiply and shift; the bias of at most
  // n / 2^32 is far below the bootstrap's own spread).
  std::size_t below(std::size_t n) {
    return static_cast<std::size_t>(((next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
  }

 private:
  std::uint64_t state_;
};

constexpr std::uint64_t bootstrap_seed = 20240517;

// The 2.5 % and 97.5 % quantiles of the means of resamples of `x`.
void bootstrap_interval(const std::vector<double>& x, double& low, double& high) {
  Tsplitmix random(bootstrap_seed);
  const std::size_t n = x.size();
  std::vector<double> means(bootstrap_resamples);
  for (double& m : means) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += x[random.below(n)];
    m = sum / static_cast<double>(n);
  }
  const auto at = [&](double share) {
    const auto k = static_cast<std::ptrdiff_t>(std::floor(share * static_cast<double>(bootstrap_resamples - 1) + 0.5));
    std::nth_element(means.begin(), means.begin() + k, means.end());
    return means[static_cast<std::size_t>(k)];
  };
  low = at(0.025);
  high = at(0.975);
}

}  // namespace

Tsection_mean section_mean(const double* values, std::size_t count, std::size_t stride) {
  Tsection_mean result{0, Tmean_estimator::none, no_value, no_value, no_value};
  std::vector<double> x;
  x.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double v = values[i * stride];
    if (v > 0 && std::isfinite(v)) x.push_back(v);
  }
  result.count = x.size();
  if (x.empty()) return result;
  if (x.size() == 1) {
    result.estimator = Tmean_estimator::single;
    result.mean = x.front();
    return result;
  }
  const auto [smallest, largest] = std::minmax_element(x.begin(), x.end());
  if (x.size() >= lognormal_min_count) {
    const Tlognormal_mean lognormal = lognormal_mean(x.data(), x.size());
    double mean_ln = 0;
    for (double v : x) mean_ln += std::log(v);
    mean_ln /= static_cast<double>(x.size());
    double squares = 0;
    for (double v : x) squares += (std::log(v) - mean_ln) * (std::log(v) - mean_ln);
    const double s2 = squares / static_cast<double>(x.size() - 1);
    if (s2 <= lognormal_max_log_variance && lognormal.low >= *smallest && lognormal.high <= *largest) {
      result.estimator = Tmean_estimator::lognormal;
      result.mean = lognormal.mean;
      result.low = lognormal.low;
      result.high = lognormal.high;
      return result;
    }
  }
  double sum = 0;
  for (double v : x) sum += v;
  result.estimator = Tmean_estimator::arithmetic;
  result.mean = std::clamp(sum / static_cast<double>(x.size()), *smallest, *largest);
  bootstrap_interval(x, result.low, result.high);
  // A resample's mean lies within the data; rounding at the last bit is clamped back.
  result.low = std::clamp(std::min(result.low, result.mean), *smallest, *largest);
  result.high = std::clamp(std::max(result.high, result.mean), *smallest, *largest);
  return result;
}
