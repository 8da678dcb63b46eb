#pragma once

// Sorts values[0..n-1] ascending in place (heapsort, not stable).
void heap_sort(double* values, int n);
