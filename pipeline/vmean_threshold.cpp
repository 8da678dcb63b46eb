/*
 * Keeps the alignment threshold in one atomic double, read and written with relaxed ordering.
 */
#include "pipeline/vmean_threshold.h"

#include <atomic>

namespace {

std::atomic<double> threshold{vmean_threshold_initial};

}  // namespace

double vmean_threshold() { return threshold.load(std::memory_order_relaxed); }

void set_vmean_threshold(double value) { threshold.store(value, std::memory_order_relaxed); }
