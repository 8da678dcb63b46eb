#include "app/checkparameter.h"

#include <vector>

#include "app/stage_params.h"
#include "pipeline/eps_response.h"
#include "dataset/text_rules.h"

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
  const bool towed = s.vert_mode == 2;
  // Each range test is written as "not acceptable" so that a value that is no number fails.
  if (s.sname_press.empty()) fail("No pressure sensor specified.");
  if (s.sname_shear.empty()) fail("No shear sensor specified.");
  if (s.sname_temp.empty()) fail("No temperature sensor specified!");
  if (s.sname_acc.empty()) fail("No acceleration sensor specified!");
  if (s.sname_vel.empty() && towed) fail("No velocity sensor specified!");
  if (!(s.density >= 990 && s.density <= 1100)) fail("Wrong density value.");
  if (!(s.sfrequency > 0)) fail("Wrong sampling frequency value.");
  if (!(s.minspeed >= 0)) fail("Wrong minimum velocity for raw data cut.");
  if (!towed) {
    if (!(s.press_min >= -1)) fail("Wrong minimum pressure/distance range.");
    if (!(s.press_max >= -1)) fail("Wrong maximum pressure/distance range.");
    if (!(s.press_min < s.press_max)) fail("Minimum pressure/distance range >= maximum range.");
  }
  if (!(s.press_step > 0)) fail("Wrong pressure/distance step.");
  if (!(s.wave_min > 0)) fail("Wrong minimum cut off wave number range.");
  if (!(s.wave_max > 0)) fail("Wrong maximum cut off wave number range.");
  if (!(s.wave_min < s.wave_max)) fail("Minimum cut off wave number range >= maximum range.");
  std::string estimate = check_estimate_params(estimate_params(s));
  if (estimate.empty())
    estimate = check_response_params(estimate_params(s), s.sfrequency,
                                     static_cast<int>(split_comma_text(s.sname_shear).size()));
  if (!estimate.empty()) fail("Wrong dissipation estimate setting: " + estimate + ".");
  if (s.shear_despike != 0 && s.shear_despike != 1)
    fail(
        "Wrong shear despike setting: shear_despike must be 0 (block spike check) or 1 "
        "(collision despike).");
  if (s.out_atomix == 1 && s.eps_method != 1)
    fail(
        "Wrong ATOMIX output setting: out_atomix 1 needs eps_method 1 (the corrected estimate), "
        "the quick estimate keeps no spectra to write.");
  if (s.out_atomix == 1) {
    const std::vector<std::string> missing = atomix_missing_settings(s);
    if (!missing.empty())
      fail("ATOMIX output: the descriptive settings " + join_comma_text(missing) +
           " are empty; set them once (quenor-cli settings set NAME=TEXT).");
  }
  if (s.profiles != 0 && s.profiles != 1)
    fail("Wrong profiles setting: profiles must be 0 (first profile) or 1 (every profile).");
  if (!(s.profile_min >= 0))
    fail("Wrong minimum profile length: profile_min must be 0 or greater.");

  if (!is_email_address(s.creator_email))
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
  message = ok ? std::string() : text;
  return ok;
}
