#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "numerics/heap_sort.h"

namespace {

TEST(HeapSort, Cases) {
  struct Case {
    std::vector<double> input;
    int n;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{}, 0, {}},
      {{5.0}, 1, {5.0}},
      {{9.0, 3.0}, 0, {9.0, 3.0}},
      {{9.0, 3.0}, 1, {9.0, 3.0}},
      {{3.0, 1.0, 2.0}, 3, {1.0, 2.0, 3.0}},
      {{2.0, 2.0, 1.0}, 3, {1.0, 2.0, 2.0}},
      {{-1.0, 0.5, 2.0, 7.0}, 4, {-1.0, 0.5, 2.0, 7.0}},
      {{7.0, 2.0, 0.5, -1.0}, 4, {-1.0, 0.5, 2.0, 7.0}},
      {{4.0, 3.0, 2.0, 1.0, 0.0}, 3, {2.0, 3.0, 4.0, 1.0, 0.0}},
  };
  for (const Case& c : cases) {
    std::vector<double> values = c.input;
    heap_sort(values.data(), c.n);
    EXPECT_EQ(values, c.expected);
  }
}

TEST(HeapSort, AgreesWithTheStandardSort) {
  std::mt19937_64 engine(3);
  std::uniform_real_distribution<double> value(1020.0, 1030.0);
  std::uniform_int_distribution<int> few(0, 5);
  for (int n : {2, 3, 7, 64, 255, 1000, 4097}) {
    std::vector<double> values(n + 3, -1.0);
    // Many repeated values as well as distinct ones.
    for (int i = 0; i < n; ++i) values[i] = i % 3 == 0 ? 1025.0 + few(engine) : value(engine);
    std::vector<double> expected = values;
    std::sort(expected.begin(), expected.begin() + n);
    heap_sort(values.data(), n);
    EXPECT_EQ(values, expected) << n;
  }
}

}  // namespace
