// Dissipation stage, steps 12 to 14: log10 of the rates, salinity, sigma-t, sorted density and
// the squared buoyancy frequency.
#include <cmath>

#include "dataset/text_rules.h"
#include "numerics/column_routines.h"
#include "numerics/heap_sort.h"
#include "numerics/seawater.h"
#include "pipeline/eps_steps.h"
#include "pipeline/stage_guard.h"

namespace {

// Standard gravity [m/s^2] over a reference density of 1000 kg/m^3.
constexpr double gravity_over_density = 0.00980665;

// Gives the values of the named column only when it exists and is numeric, and null otherwise, so
// a missing pressure, temperature or conductivity column reads as missing in every row through
// value_at.
const std::vector<double>* numeric_column(const Topddata& data, const std::string& name) {
  const int col = find_column(data, name);
  if (col < 0 || data.columns[col].kind != column_numeric) return nullptr;
  return &data.columns[col].values;
}

// A null column yields missing_value for every row; with a column, the row must lie within its
// length because it is not checked.
double value_at(const std::vector<double>* column, std::size_t row) {
  return column ? (*column)[row] : missing_value;
}

// Appends a numeric column; returns its position.
int append_numeric(Topddata& data, const char* name, const char* unit) {
  // The returned position assumes the insertion at the end raised col_count by one.
  insert_column(data, data.col_count, name, column_numeric, unit);
  return data.col_count - 1;
}

}  // namespace

void log10_rates(Topddata& data, const std::string& rate_names, std::vector<std::string>& log) {
  // Entries naming no column, or a text column, are skipped silently and get no log line.
  for (const std::string& entry : split_comma_text(rate_names)) {
    const int col = find_column(data, entry);
    if (col < 0 || data.columns[col].kind != column_numeric) continue;
    // A unit such as "W/kg" becomes "log(W/kg)".
    data.units[col] = "log(" + data.units[col] + ")";
    for (double& x : data.columns[col].values) {
      // Missing, zero and negative rates become missing_value, since they have no logarithm; for
      // example, 1e-8 becomes -8.
      x = x != missing_value && x > 0.0 ? std::log10(x) : missing_value;
    }
    log.push_back("Log10, log10 of sensor \"" + entry + "\" calculated");
  }
}

void add_salinity(Topddata& data, const Teps_params& p, std::vector<Tdensity_entry>& densities,
                  std::vector<std::string>& log) {
  const int sal_col = append_numeric(data, "Sal", "psu");
  const int sig_col = append_numeric(data, "sig_t", "kg/m\xB3");
  std::vector<double>& sal = data.columns[sal_col].values;
  std::vector<double>& sig = data.columns[sig_col].values;
  // Looked up after the columns were added: adding may move the column list.
  const std::vector<double>* press = numeric_column(data, p.press_name);
  const std::vector<double>* temp = numeric_column(data, p.temp_name);
  const std::vector<double>* cond = numeric_column(data, p.cond_name);
  // The list is rebuilt in row order with one entry per row that has a sigma-t; add_sorted_density
  // relies on this order.
  densities.clear();
  for (std::size_t r = 0; r < sal.size(); ++r) {
    const double P = value_at(press, r);
    const double T = value_at(temp, r);
    const double C = value_at(cond, r);
    double S = missing_value;
    double st = missing_value;
    // Inputs outside the standards' reach (a conductivity of 0 or below, say) give no value
    // rather than a fault.
    if (P != missing_value && T != missing_value && C != missing_value) {
      S = fault_free_value([&] { return salinity(C, T, P); });
      // Sigma-t is only tried when salinity was obtained.
      if (S != missing_value) st = fault_free_value([&] { return sigma_t(S, T); });
    }
    sal[r] = S;
    sig[r] = st;
    // Stores absolute density, so a sigma-t of 25.3 gives 1025.3.
    if (st != missing_value) densities.push_back({static_cast<int>(r), st + 1000.0});
  }
  log.push_back("Salinity, sensor \"sal\" calculated");
  log.push_back("Density, sensor \"sig_t\" calculated");
}

void add_sorted_density(Topddata& data, const Teps_params& p,
                        std::vector<Tdensity_entry>& densities, std::vector<std::string>& log) {
  const int dens_col = append_numeric(data, "dens", "kg/m\xB3");
  const int bvf_col = append_numeric(data, "BVF", "1/s\xB2");
  std::vector<double>& dens = data.columns[dens_col].values;
  std::vector<double>& bvf = data.columns[bvf_col].values;
  const std::vector<double>* press = numeric_column(data, p.press_name);
  // With no densities, n is 0, both loops are skipped and the new columns get no values written.
  const int n = static_cast<int>(densities.size());
  std::vector<double> sorted(static_cast<std::size_t>(n));
  std::vector<double> depth(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    sorted[j] = densities[j].density;
    depth[j] = value_at(press, static_cast<std::size_t>(densities[j].row));
  }
  // Only the densities are reordered; depth keeps each entry's own pressure, in row order.
  heap_sort(sorted.data(), n);
  // A single density has no gradient; its row gets 0.
  std::vector<double> gradient(static_cast<std::size_t>(n), 0.0);
  deriv2(sorted.data(), depth.data(), gradient.data(), n);
  for (int j = 0; j < n; ++j) {
    const int row = densities[j].row;
    // The j-th sorted density goes to the row of the j-th entry, so the dens column is the
    // profile's densities rearranged into sorted order down the rows.
    dens[row] = sorted[j];
    // Scales the gradient by g/1000, so a gradient of 0.01 gives 9.80665e-5 1/s²; a missing
    // gradient stays missing.
    bvf[row] = gradient[j] != missing_value ? gravity_over_density * gradient[j] : missing_value;
  }
  log.push_back("Sort, sorted density sensor \"dens\" calculated");
  log.push_back("BVF, sensor \"BVF2\" calculated");
}
