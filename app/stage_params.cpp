#include "app/stage_params.h"

#include <cmath>

#include "dataset/text_rules.h"

namespace {

// The entries of a comma list as numbers; an entry that is no number becomes NaN, which every
// range check refuses.
std::vector<double> number_list(const std::string& text) {
  std::vector<double> values;
  for (const std::string& entry : split_comma_text(text)) {
    double v = 0.0;
    values.push_back(parse_number(entry, v) ? v : NAN);
  }
  return values;
}

}  // namespace

Tshear_params shear_params(const Tsettings& s) {
  Tshear_params p;
  p.press_name = s.sname_press;
  p.shear_names = s.sname_shear;
  p.temp_name = s.sname_temp;
  p.acc_name = s.sname_acc;
  p.vel_name = s.sname_vel;
  p.keep_names = s.sname_pass + "," + s.sname_cond;
  // The fast thermistors pass the shear stage unchanged for the chi estimate.
  if (s.chi_method != 0) p.keep_names += "," + s.sname_ntc;
  p.align_names = s.sname_alig;
  p.density = s.density;
  p.fs = s.sfrequency;
  p.min_speed = s.minspeed;
  p.mode = deployment_mode(s.vert_mode);
  p.range_min = s.press_min;
  p.range_max = s.press_max;
  p.shear_sens = s.shear_sens;
  p.n_shear = s.n_shear;
  p.align_dist = s.align_dist;
  // The vibration removal needs the acceleration as recorded.
  p.check_acceleration =
      !(s.eps_method == static_cast<int>(Teps_method::corrected) && s.goodman == 1);
  // The corrected estimate flags windows with many despiked shear samples.
  p.mark_despiked = s.eps_method == static_cast<int>(Teps_method::corrected);
  // The collision despike belongs to the corrected estimate; the quick one keeps the spike check.
  p.despike = s.eps_method == static_cast<int>(Teps_method::corrected) && s.shear_despike == 1
                  ? Tshear_despike::collisions
                  : Tshear_despike::block_check;
  p.profiles = s.profiles == 1 ? Tprofile_split::every_profile : Tprofile_split::first_run;
  p.profile_min = s.profile_min;
  return p;
}

Teps_params eps_params(const Tsettings& s, const Tshear_names& names) {
  Teps_params p;
  p.press_name = s.sname_press;
  p.shear_names = names.shear_names;
  p.temp_name = s.sname_temp;
  p.cond_name = s.sname_cond;
  p.vel_name = names.vel_name;
  p.wave_min = s.wave_min;
  p.wave_max = s.wave_max;
  p.fs = s.sfrequency;
  p.mode = deployment_mode(s.vert_mode);
  p.interval = s.press_step;
  p.estimate = estimate_params(s);
  p.chi = chi_params(s);
  return p;
}

Tchi_params chi_params(const Tsettings& s) {
  Tchi_params p;
  p.method = static_cast<Tchi_method>(s.chi_method);
  p.ntc_names = s.sname_ntc;
  p.poles = s.ntc_poles;
  p.tau0 = s.ntc_tau * 1e-3;  // stored in ms
  p.tau_exp = s.ntc_tau_exp;
  p.tau_fit = s.ntc_tau_fit == 1;
  p.model = s.chi_model == 1 ? Tchi_model::batchelor : Tchi_model::kraichnan;
  p.min_speed = s.minspeed;
  return p;
}

Testimate_params estimate_params(const Tsettings& s) {
  Testimate_params p;
  p.method = static_cast<Teps_method>(s.eps_method);
  p.fft_len = s.fft_len;
  p.diss_len = s.diss_len;
  p.probe_k0 = number_list(s.probe_k0);
  p.shear_noise = number_list(s.shear_noise);
  p.f_aa = s.f_aa;
  // The shear stage's conversion differentiates with deriv3 (numerics/shear_conversion.cpp).
  p.difference = Tshear_difference::forward_three_point;
  p.goodman = s.goodman;
  p.isr_unbiased = s.isr_unbiased;
  p.acc_names = s.sname_acc;
  return p;
}
