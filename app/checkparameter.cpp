#include "app/checkparameter.h"

#include <vector>

#include "app/stage_params.h"
#include "dataset/deployment_mode.h"
#include "dataset/text_rules.h"
#include "pipeline/eps_response.h"

namespace {

// Converts every entry into `values` (one element per entry); returns the 1-based numbers of
// the entries that are no number or fail `accept`.
template <class Accept>
std::vector<int> convert_entries(const std::vector<std::string>& entries,
                                 std::vector<double>& values, Accept accept) {
  std::vector<int> bad;
  values.assign(entries.size(), 0.0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    double v = 0.0;
    const bool ok = parse_number(entries[i], v);
    values[i] = v;
    if (!ok || !accept(v)) bad.push_back(static_cast<int>(i) + 1);
  }
  return bad;
}

}  // namespace

bool checkparameter(Tsettings& s, std::string& message) {
  std::string text = "Check of input parameters fault!\r\n";
  bool ok = true;
  auto fail = [&](const std::string& why) {
    ok = false;
    text += "\r\n";
    text += why;
  };
  // Missing descriptions of the ATOMIX file are no fault of the processing settings: alone,
  // they are said without the heading.
  std::string missing_description;
  const bool towed = deployment_mode(s.vert_mode) == Tdeployment_mode::towed;
  // The single settings' ranges come from the settings table, which also describes them; a
  // value that is no number lies in no range. The tests of settings against each other follow.
  auto domain = [&](std::string_view name, const char* why) {
    if (!setting_in_domain(s, name)) fail(why);
  };
  auto run_range = [&](std::string_view name, const char* why) {
    if (!setting_in_run_range(s, name)) fail(why);
  };
  run_range("sname_press", "No pressure sensor specified.");
  run_range("sname_shear", "No shear sensor specified.");
  run_range("sname_temp", "No temperature sensor specified!");
  run_range("sname_acc", "No acceleration sensor specified!");
  run_range("sname_vel", "No velocity sensor specified!");
  run_range("density", "Wrong density value.");
  domain("sfrequency", "Wrong sampling frequency value.");
  domain("minspeed", "Wrong minimum velocity for raw data cut.");
  run_range("press_min", "Wrong minimum pressure/distance range.");
  run_range("press_max", "Wrong maximum pressure/distance range.");
  if (!towed && !(s.press_min < s.press_max))
    fail("Minimum pressure/distance range >= maximum range.");
  domain("press_step", "Wrong pressure/distance step.");
  domain("wave_min", "Wrong minimum cut off wave number range.");
  domain("wave_max", "Wrong maximum cut off wave number range.");
  if (!(s.wave_min < s.wave_max)) fail("Minimum cut off wave number range >= maximum range.");
  std::string estimate = check_estimate_params(estimate_params(s));
  if (estimate.empty())
    estimate = check_response_params(estimate_params(s), s.sfrequency,
                                     static_cast<int>(split_comma_text(s.sname_shear).size()));
  if (!estimate.empty()) fail("Wrong dissipation estimate setting: " + estimate + ".");
  if (!setting_in_domain(s, "shear_despike"))
    fail(
        "Wrong shear despike setting: shear_despike must be 0 (block spike check) or 1 "
        "(collision despike).");
  if (!setting_in_run_range(s, "out_atomix"))
    fail(
        "Wrong ATOMIX output setting: out_atomix 1 needs eps_method 1 (the corrected estimate), "
        "the quick estimate keeps no spectra to write.");
  if (s.out_atomix == 1) {
    const std::vector<std::string> missing = atomix_missing_settings(s);
    if (!missing.empty())
      missing_description = "ATOMIX output: the descriptive settings " +
                            join_comma_text(missing) +
                            " are empty; set them once (quenor-cli settings set NAME=TEXT).";
  }
  if (s.chi_method < 0 || s.chi_method > 2)
    fail("Wrong temperature microstructure setting: chi_method must be 0 (none), 1 (with the shear "
         "epsilon) or 2 (maximum likelihood).");
  if (s.chi_method != 0) {
    if (s.eps_method != 1)
      fail("Wrong temperature microstructure setting: chi_method " + std::to_string(s.chi_method) +
           " needs eps_method 1 (the corrected estimate, whose windows, segments and epsilon the "
           "chi estimate shares).");
    const std::size_t ntc = split_comma_text(s.sname_ntc).size();
    if (ntc < 1 || ntc > 2)
      fail("Wrong temperature microstructure setting: sname_ntc must name one or two fast "
           "thermistor channels.");
    if (s.ntc_poles != 1 && s.ntc_poles != 2)
      fail("Wrong temperature microstructure setting: ntc_poles must be 1 or 2.");
    if (!(s.ntc_tau > 0 && s.ntc_tau <= 100))
      fail("Wrong temperature microstructure setting: ntc_tau must be above 0 and at most 100 "
           "(ms at 1 m/s).");
    if (!(s.ntc_tau_exp >= -2 && s.ntc_tau_exp <= 0))
      fail("Wrong temperature microstructure setting: ntc_tau_exp must be from -2 to 0.");
    if (s.ntc_tau_fit != 0 && s.ntc_tau_fit != 1)
      fail("Wrong temperature microstructure setting: ntc_tau_fit must be 0 or 1.");
    if (s.ntc_tau_fit == 1 && s.chi_method != 1)
      fail("Wrong temperature microstructure setting: ntc_tau_fit 1 needs chi_method 1 (the fit "
           "takes the Batchelor wavenumber from the shear epsilon).");
    if (s.chi_model != 0 && s.chi_model != 1)
      fail("Wrong temperature microstructure setting: chi_model must be 0 (Kraichnan) or 1 "
           "(Batchelor).");
  }
  if (!setting_in_domain(s, "profiles"))
    fail("Wrong profiles setting: profiles must be 0 (first profile) or 1 (every profile).");
  if (!setting_in_domain(s, "profile_min"))
    fail("Wrong minimum profile length: profile_min must be 0 or greater.");

  if (!setting_in_run_range(s, "creator_email"))
    fail("Wrong creator e-mail address: creator_email must be empty or one name@host.domain.");

  s.n_shear = static_cast<int>(split_comma_text(s.sname_shear).size());
  const std::vector<std::string> sensitivities = split_comma_text(s.shear_sensi);
  if (static_cast<int>(sensitivities.size()) == s.n_shear) {
    for (int i : convert_entries(sensitivities, s.shear_sens, [](double v) { return v > 0; })) {
      fail("Wrong value of shear sensitivity " + std::to_string(i) + ".");
    }
  } else {
    fail("Mismatch between number of shear sensors and shear sensitivities.");
  }

  s.n_align = static_cast<int>(split_comma_text(s.sname_alig).size());
  if (s.n_align > 0) {
    const std::vector<std::string> distances = split_comma_text(s.press_alig);
    if (static_cast<int>(distances.size()) == s.n_align) {
      for (int i :
           convert_entries(distances, s.align_dist, [](double v) { return v >= -2 && v <= 2; })) {
        fail("Wrong value of sensor alignment " + std::to_string(i) + ".");
      }
    } else {
      fail("Mismatch between number of alignment sensors and alignment values.");
    }
  }
  if (!missing_description.empty()) {
    if (ok) {
      message = missing_description;
      return false;
    }
    fail(missing_description);
  }
  message = ok ? std::string() : text;
  return ok;
}
