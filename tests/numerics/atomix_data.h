// Reader of the ATOMIX benchmark subset in tests/data/atomix (netCDF C library).
#pragma once

#include <netcdf.h>

#include <string>
#include <vector>

#include "numerics/estimate_uncertainty.h"
#include "numerics/instrument_response.h"
#include "numerics/shear_dissipation.h"

struct Tatomix_data {
  int windows = 0;
  int probes = 0;
  int points = 0;
  double f_aa = 0.0;         // anti-aliasing frequency [Hz]
  double fs = 0.0;           // sampling frequency [Hz]
  double diss_length = 0.0;  // samples per window
  int n_f = 0;
  int n_removed = 0;
  std::vector<double> kcyc;       // [point][window]
  std::vector<double> spectrum;   // cleaned, [probe][point][window]
  std::vector<double> speed, nu;  // [window]
  std::vector<double> eps, kmax, mad_ln, fom, method, flags, n_s, eps_std;  // [probe][window]
  std::vector<double> eps_final;  // [window]

  double k(int j, int w) const { return kcyc[j * windows + w]; }
  double phi(int p, int j, int w) const { return spectrum[(p * points + j) * windows + w]; }
  double at(const std::vector<double>& v, int p, int w) const { return v[p * windows + w]; }
};

// Fills `d`; returns an empty text on success, else what failed.
inline std::string read_atomix(const std::string& path, Tatomix_data& d) {
  int file = 0;
  if (nc_open(path.c_str(), NC_NOWRITE, &file) != NC_NOERR) return "cannot open " + path;
  std::string error;
  auto dim = [&](const char* name) {
    int id = 0;
    std::size_t len = 0;
    if (nc_inq_dimid(file, name, &id) != NC_NOERR || nc_inq_dimlen(file, id, &len) != NC_NOERR)
      error = std::string("no dimension ") + name;
    return static_cast<int>(len);
  };
  d.windows = dim("TIME_SPECTRA");
  d.probes = dim("N_SHEAR_SENSORS");
  d.points = dim("N_WAVENUMBER");
  int l3 = 0, l4 = 0;
  if (nc_inq_grp_ncid(file, "L3_spectra", &l3) != NC_NOERR ||
      nc_inq_grp_ncid(file, "L4_dissipation", &l4) != NC_NOERR)
    error = "missing groups";
  auto var = [&](int group, const char* name, std::size_t size) {
    std::vector<double> v(size);
    int id = 0;
    if (nc_inq_varid(group, name, &id) != NC_NOERR || nc_get_var_double(group, id, v.data()))
      error = std::string("cannot read ") + name;
    return v;
  };
  auto attribute = [&](const char* name) {
    double v = 0.0;
    if (nc_get_att_double(file, NC_GLOBAL, name, &v) != NC_NOERR)
      error = std::string("no attribute ") + name;
    return v;
  };
  if (error.empty()) {
    const std::size_t w = d.windows, pw = d.probes * w;
    d.kcyc = var(l3, "KCYC", d.points * w);
    d.spectrum = var(l3, "SH_SPEC_CLEAN", d.points * pw);
    d.speed = var(l3, "PSPD_REL", w);
    d.nu = var(l4, "KVISC", w);
    d.n_f = static_cast<int>(var(l3, "N_FFT_SEGMENTS", 1)[0]);
    d.n_removed = static_cast<int>(var(l3, "N_VIB_SENSORS", 1)[0]);
    d.eps = var(l4, "EPSI", pw);
    d.kmax = var(l4, "KMAX", pw);
    d.mad_ln = var(l4, "MAD", pw);
    d.fom = var(l4, "FOM", pw);
    d.method = var(l4, "METHOD", pw);
    d.flags = var(l4, "EPSI_FLAGS", pw);
    d.n_s = var(l4, "N_S", pw);
    d.eps_std = var(l4, "EPSI_STD", pw);
    d.eps_final = var(l4, "EPSI_FINAL", w);
    d.f_aa = attribute("f_AA");
    d.fs = attribute("fs_fast");
    d.diss_length = attribute("diss_length");
  }
  nc_close(file);
  return error;
}

// The estimator's results for every window, [probe][window], with the expected spread of each
// estimate and the inter-probe flag over each window's probes (window length diss_length / fs
// times the speed).
inline std::vector<Tdiss_estimate> estimate_atomix(const Tatomix_data& d) {
  std::vector<Tdiss_estimate> out(static_cast<std::size_t>(d.probes * d.windows));
  std::vector<double> k(d.points), phi(d.points);
  std::vector<Tdiss_estimate> window(d.probes);
  for (int w = 0; w < d.windows; ++w) {
    for (int p = 0; p < d.probes; ++p) {
      for (int j = 0; j < d.points; ++j) {
        k[j] = d.k(j, w);
        phi[j] = d.phi(p, j, w);
      }
      Tshear_spectrum s;
      s.k = k.data();
      s.phi = phi.data();
      s.n = d.points;
      s.nu = d.nu[w];
      // The file's own f_AA bounds the range, as the estimator's f_aa setting does (its K_max
      // values of the variance method sit at 0.9 * 98 Hz / speed).
      s.k_aa = anti_aliasing_wavenumber(d.f_aa, d.speed[w]);
      s.n_f = d.n_f;
      s.n_removed = d.n_removed;
      window[p] = estimate_dissipation(s);
      window[p].ln_sd = estimate_ln_sd(window[p], d.nu[w], d.diss_length / d.fs * d.speed[w],
                                       d.n_f - d.n_removed);
    }
    flag_inconsistent_probes(window.data(), d.probes);
    for (int p = 0; p < d.probes; ++p) out[p * d.windows + w] = window[p];
  }
  return out;
}
