// Dissipation stage, steps 9 to 11: bins, interval averaging and the combined rate "epsilon".
#include <cmath>

#include "dataset/text_rules.h"
#include "pipeline/eps_steps.h"
#include "pipeline/stage_guard.h"

namespace {

// More bins than this cannot come from a plausible interval; such an interval is rejected
// before any loop over the bins.
constexpr double max_bins = 1.0e7;
// Coordinates of 1e15 intervals and more leave the bin edges without resolution.
constexpr double max_intervals = 1.0e15;

}  // namespace

// Maps a coordinate to its bin index, or -1 when it is missing or outside 0 to nbins - 1. The
// offset from c0 is truncated toward zero. With c0 = 5 and interval 10, a coordinate of 23 gives
// 1.8, bin 1, and one of 2 gives -0.3, which truncates to 0 and also lands in bin 0.
int section_bin(double coord, const Tbin_geometry& bins, double interval) {
  if (coord == missing_value) return -1;
  const double b = std::trunc((coord - bins.c0) / interval);
  return b > -1.0 && b < bins.nbins ? static_cast<int>(b) : -1;
}

// Finds the extent of the numeric coordinate column, skipping missing values, and lays the bin
// grid over it; on failure it sets error and leaves bins as they were. With lo = 0, hi = 100 and
// interval 10: c0 = 5, c_last = 95 and nbins = trunc(9.5) = 9.
void find_bins(const Topddata& table, const std::string& coord_name, Tdeployment_mode mode,
               double interval, Tbin_geometry& bins, std::string& error) {
  const int col = find_column(table, coord_name);
  double lo = 0.0, hi = 0.0;
  bool any = false;
  if (col >= 0 && table.columns[col].kind == column_numeric) {
    for (double v : table.columns[col].values) {
      if (v == missing_value) continue;
      if (!any || v < lo) lo = v;
      if (!any || v > hi) hi = v;
      any = true;
    }
  }
  // A missing or text coordinate column, one without a valid value, or one whose values are all
  // equal gives no range to bin.
  if (!any || lo == hi) {
    error = mode == Tdeployment_mode::towed ? "no valid distance range found!"
                                            : "no valid pressure range found!";
    return;
  }
  // Dividing by max_intervals cannot overflow, unlike multiplying the interval.
  if (!(std::fabs(lo) / max_intervals < interval && std::fabs(hi) / max_intervals < interval) ||
      !(hi / interval - lo / interval <= max_bins)) {
    // Also reached when the interval is zero, negative or NaN, since the conditions are negated
    // and every comparison with NaN is false.
    error = "wrong parameter, averaging interval too small for the data range!";
    return;
  }
  double c0 = std::trunc(lo / interval) * interval + interval / 2;
  while (c0 < lo) c0 += interval;
  double c_last = c0;
  while (c_last + interval <= hi) c_last += interval;
  bins.c0 = c0;
  bins.c_last = c_last;
  bins.nbins = static_cast<int>(std::trunc((c_last - c0 + interval / 2) / interval));
  // Only one centre fitting gives 0: lo = 3, hi = 12 and interval 10 leave c0 = c_last = 5, and
  // trunc(0.5) = 0.
  if (bins.nbins < 1) error = "Number of lines to small for averaging!";
}

// Builds one row per bin in data with the table's columns, each the mean of the rows whose
// coordinate falls in that bin. Columns are written by the table's index c, so data is expected to
// start without columns, and the coordinate column must exist.
void average_bins(const Topddata& table, const std::string& coord_name, Tdeployment_mode mode,
                  double interval, const Tbin_geometry& bins, Topddata& data,
                  std::vector<std::string>& log) {
  const int coord = find_column(table, coord_name);
  for (int c = 0; c < table.col_count; ++c) {
    insert_column(data, data.col_count, table.names[c], table.columns[c].kind, table.units[c]);
  }
  append_lines(data, bins.nbins);
  std::vector<int> row_bin(static_cast<std::size_t>(table.row_count));
  for (int r = 0; r < table.row_count; ++r) {
    row_bin[r] = section_bin(table.columns[coord].values[r], bins, interval);
  }
  std::vector<int> count(static_cast<std::size_t>(bins.nbins));
  for (int c = 0; c < table.col_count; ++c) {
    const Tdatacol& from = table.columns[c];
    Tdatacol& to = data.columns[c];
    std::fill(count.begin(), count.end(), 0);
    if (from.kind == column_text) {
      // The bin keeps its last valid text; bins without one keep missing_text.
      for (int r = 0; r < table.row_count; ++r) {
        if (row_bin[r] >= 0 && from.texts[r] != missing_text) to.texts[row_bin[r]] = from.texts[r];
      }
      continue;
    }
    std::fill(to.values.begin(), to.values.end(), 0.0);
    for (int r = 0; r < table.row_count; ++r) {
      const double v = from.values[r];
      if (row_bin[r] >= 0 && v != missing_value) {
        to.values[row_bin[r]] += v;
        ++count[row_bin[r]];
      }
    }
    for (int b = 0; b < bins.nbins; ++b) {
      // A bin that no valid row reached becomes missing rather than 0.
      to.values[b] = count[b] > 0 ? to.values[b] / count[b] : missing_value;
    }
  }
  std::vector<double>& centres = data.columns[coord].values;
  // The coordinate column is overwritten with centres: c0 = 5 and interval 10 give 10, 20, 30 and
  // so on.
  for (int b = 0; b < bins.nbins; ++b) centres[b] = bins.c0 + b * interval + interval / 2;
  log.push_back((mode == Tdeployment_mode::towed ? "dist_av" : "press_av") +
                std::string(", data averaged over interval = ") + format_general(interval));
}

// Appends the combined rate "epsilon" and adds its name to rate_names. sensors holds data column
// indices and only the first two are compared; with no shear probe the new column is left as
// inserted.
void smooth_rates(Topddata& data, const std::vector<int>& sensors, int shear_count,
                  std::string& rate_names, std::vector<std::string>& log) {
  insert_column(data, data.col_count, "epsilon", column_numeric, "W/kg");
  rate_names += ",epsilon";
  std::vector<double>& eps = data.columns[data.col_count - 1].values;
  if (shear_count >= 2) {
    const std::vector<double>& e1 = data.columns[sensors[0]].values;
    const std::vector<double>& e2 = data.columns[sensors[1]].values;
    for (std::size_t r = 0; r < eps.size(); ++r) {
      const double a = e1[r];
      const double b = e2[r];
      if (a == missing_value) {
        eps[r] = b;
      } else if (b == missing_value || b == 0.0) {
        eps[r] = a;
      } else {
        // A quotient too large to represent is larger than the threshold.
        const double ratio = guarded_quotient(a, b);
        const double q = ratio == missing_value ? HUGE_VAL : std::fabs(ratio);
        // When the probes differ by more than the threshold, the lower one is kept: a above b by
        // more than smooth_threshold gives b, a below b by as much gives a. Otherwise their mean
        // is taken.
        if (q > smooth_threshold) {
          eps[r] = b;
        } else if (q < 1.0 / smooth_threshold) {
          eps[r] = a;
        } else {
          eps[r] = (a + b) * 0.5;
        }
      }
    }
    log.push_back("smooth, dissipation rate column \"epsilon\" calculated, smooth threshold = " +
                  format_general(smooth_threshold));
  } else if (shear_count == 1) {
    eps = data.columns[sensors[0]].values;
    log.push_back(
        "smooth, dissipation rate column \"epsilon\" created,  values of epsilon1 sensor copied");
  }
}
