// Blockwise spike check with gap filling.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "numerics/spike_check.h"
#include "numerics/value_guard.h"

namespace {

// Magnitude limit (as a power of two) for the scaled block: the sum of squares of up to 2^31
// values stays finite.
constexpr int block_limit = 480;

// Removes the values more than sfak standard deviations from the mean, again and again, then
// fills every invalid value from its valid neighbours. Returns the number of values that were
// invalid after the clipping; replaced, when given, gets 1 at each of them.
int check_block(double* x, int len, double sfak, double marker, std::vector<char>& valid,
                char* replaced) {
  // Values that are not finite numbers are no data either.
  for (int i = 0; i < len; ++i) {
    valid[i] = usable(x[i], marker);
    if (!valid[i]) x[i] = marker;
  }
  const int shift = headroom_exponent(x, len, block_limit, marker);
  if (shift != 0) {
    for (int i = 0; i < len; ++i) {
      if (valid[i]) x[i] = std::ldexp(x[i], -shift);
    }
  }

  for (;;) {
    double count = 0.0, sum = 0.0, squares = 0.0;
    for (int i = 0; i < len; ++i) {
      if (!valid[i]) continue;
      count += 1.0;
      sum += x[i];
      squares += x[i] * x[i];
    }
    if (count <= 1.0) break;
    const double mean = sum / count;
    const double variance = (squares - mean * sum) / (count - 1.0);
    if (!(variance > 0.0)) break;
    const double limit = sfak * std::sqrt(variance);
    bool removed = false;
    for (int i = 0; i < len; ++i) {
      if (valid[i] && std::fabs(x[i] - mean) > limit) {
        x[i] = marker;
        valid[i] = 0;
        removed = true;
      }
    }
    if (!removed) break;
  }

  int invalid = 0;
  for (int i = 0; i < len; ++i) {
    if (valid[i]) continue;
    ++invalid;
    if (replaced) replaced[i] = 1;
  }

  if (len >= 2) {
    if (!valid[0]) {
      for (int k = 1; k < len; ++k) {
        if (valid[k]) {
          x[0] = x[k];
          valid[0] = 1;
          break;
        }
      }
    }
    if (!valid[len - 1]) {
      for (int k = len - 2; k >= 0; --k) {
        if (valid[k]) {
          x[len - 1] = x[k];
          valid[len - 1] = 1;
          break;
        }
      }
    }
    if (valid[0]) {
      for (int i = 1; i < len - 1; ++i) {
        if (valid[i]) continue;
        int l = 1;
        while (i + l < len - 1 && !valid[i + l]) ++l;
        const double steps = static_cast<double>(l);
        x[i] = (steps * x[i - 1] + x[i + l]) / (steps + 1.0);
        valid[i] = 1;
      }
    }
  }

  if (shift != 0) {
    for (int i = 0; i < len; ++i) {
      // An interpolated value rounded up beyond the largest double is held at it.
      if (valid[i]) x[i] = std::clamp(std::ldexp(x[i], shift), -DBL_MAX, DBL_MAX);
    }
  }
  return invalid;
}

}  // namespace

void devchk(double* values, int n, int block_len, double sfak, double marker, int& nint,
            std::string& msg, char* replaced) {
  // A block length below 1 gives no block.
  const int blocks = n <= 0 || block_len <= 0 ? 0 : n / block_len + (n % block_len != 0 ? 1 : 0);
  if (blocks < 1) msg = "Number of lines to small for averaging!";
  if (!msg.empty()) return;
  if (sfak <= 1.0) return;

  const int block_size = std::min(block_len, n);
  std::vector<double> block(static_cast<std::size_t>(block_size));
  std::vector<char> valid(static_cast<std::size_t>(block_size));
  for (int b = 0; b < blocks; ++b) {
    std::int64_t first = static_cast<std::int64_t>(b) * block_len;
    std::int64_t last = first + block_len - 1;
    if (last > n - 1) {
      last = n - 1;
      first = std::max(0, n - block_len);
    }
    const int len = static_cast<int>(last - first + 1);
    std::copy(values + first, values + last + 1, block.begin());
    nint +=
        check_block(block.data(), len, sfak, marker, valid, replaced ? replaced + first : nullptr);
    std::copy(block.begin(), block.begin() + len, values + first);
  }
}
