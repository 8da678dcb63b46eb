// Ascending heapsort in place.
#include <cstdint>

#include "numerics/heap_sort.h"

void heap_sort(double* values, int n) {
  if (n < 2) return;
  // Heap positions run 1..n; position q is values[q - 1].
  auto at = [values](std::int64_t q) -> double& { return values[q - 1]; };
  std::int64_t l = n / 2 + 1;
  std::int64_t r = n;
  for (;;) {
    double t;
    if (l > 1) {
      --l;
      t = at(l);
    } else {
      t = at(r);
      at(r) = at(1);
      --r;
      if (r == 1) {
        at(1) = t;
        return;
      }
    }
    std::int64_t i = l;
    std::int64_t j = 2 * l;
    while (j <= r) {
      if (j < r && at(j) < at(j + 1)) ++j;
      if (t < at(j)) {
        at(i) = at(j);
        i = j;
        j = 2 * j;
      } else {
        j = r + 1;
      }
    }
    at(i) = t;
  }
}
