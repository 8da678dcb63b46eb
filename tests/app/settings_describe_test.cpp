// The settings' descriptions come from the table behind their defaults and checks: every
// setting is described, its default is the one a first start uses, and the range it states is
// the one its refusal names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "pipeline/eps_estimate.h"

namespace {

TEST(SettingDescriptions, CoverEverySettingInStoreOrder) {
  const std::vector<std::string> names = setting_names();
  const std::vector<Tsetting_description> described = setting_descriptions();
  ASSERT_EQ(described.size(), names.size());
  const std::vector<std::string> processing = processing_setting_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Tsetting_description& d = described[i];
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(d.name, names[i]);
    EXPECT_FALSE(d.meaning.empty());
    EXPECT_FALSE(d.range.empty());
    EXPECT_EQ(d.window_state,
              std::find(processing.begin(), processing.end(), d.name) == processing.end());
  }
}

TEST(SettingDescriptions, DefaultsAreTheFirstStartsValues) {
  Tsettings defaults;
  default_settings(defaults);
  for (const Tsetting_description& d : setting_descriptions()) {
    if (d.name == "config_path") continue;  // the program's directory
    SCOPED_TRACE(d.name);
    Tsettings from_text;
    std::string msg;
    ASSERT_TRUE(set_setting(from_text, d.name, d.default_text, msg)) << msg;
    std::string expected, got;
    get_setting(defaults, d.name, expected);
    get_setting(from_text, d.name, got);
    EXPECT_EQ(got, expected);
  }
}

// A value outside a setting's domain is refused with "... is not <range>", the range the
// description states first.
TEST(SettingDescriptions, StateTheRangeTheirRefusalNames) {
  const char* tries[] = {"-1000000", "-1", "0", "0.5", "3", "5", "1000000"};
  int with_domain = 0;
  for (const Tsetting_description& d : setting_descriptions()) {
    SCOPED_TRACE(d.name);
    for (const char* value : tries) {
      Tsettings s;
      default_settings(s);
      std::string msg;
      if (set_setting(s, d.name, value, msg)) continue;
      const std::string prefix = "setting " + d.name + ": " + value + " is not ";
      if (!msg.starts_with(prefix)) continue;  // no number of the setting's type
      EXPECT_TRUE(d.range.starts_with(msg.substr(prefix.size()))) << msg << " / " << d.range;
      ++with_domain;
    }
  }
  EXPECT_GT(with_domain, 20);
  // Ranges the dissipation stage checks name its own limits.
  for (const Tsetting_description& d : setting_descriptions()) {
    if (d.name != "fft_len") continue;
    EXPECT_NE(d.range.find(std::to_string(fft_len_min)), std::string::npos) << d.range;
    EXPECT_NE(d.range.find(std::to_string(fft_len_max)), std::string::npos) << d.range;
  }
}

TEST(SettingNames, UnknownOnesNameTheNearestKnownOne) {
  struct Tcase {
    const char* typed;
    const char* nearest;
  };
  const Tcase cases[] = {{"densty", "density"},
                         {"vertmode", "vert_mode"},
                         {"out_typ", "out_type"},
                         {"fftlen", "fft_len"}};
  for (const Tcase& c : cases) {
    std::string msg;
    Tsettings s;
    EXPECT_FALSE(known_setting(c.typed, msg));
    EXPECT_EQ(msg, std::string("unknown setting \"") + c.typed + "\"; the nearest known one is \"" +
                       c.nearest + "\"");
    std::string set_msg;
    EXPECT_FALSE(set_setting(s, c.typed, "1", set_msg));
    EXPECT_EQ(set_msg, msg);
  }
  std::string msg;
  EXPECT_TRUE(known_setting("DENSITY", msg));
}

}  // namespace
