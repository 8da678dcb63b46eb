/*
 * Tests how settings are stored in and loaded from a per-user REGEDIT4 text file, and the parser
 * and formatter beneath it. The fixture gives each test a fresh temporary directory and points
 * XDG_CONFIG_HOME at it, so `store` resolves into that directory and the test can write, load and
 * rewrite it without touching the real configuration. Stores are written with CR LF endings, while
 * files planted with `write_store` use bare LF; loading accepts both. The later tests run without
 * the fixture and check the registry text functions (`reg_parse`, `reg_format`) and the checks
 * behind `set_setting` on their own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/registry.h"
#include "app/settings.h"
#include "files/data_file.h"

namespace {

namespace fs = std::filesystem;

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quenor-store-XXXXXX").string();
    // mkdtemp fills the XXXXXX in `pattern` in place and returns null on failure, so `dir` is only
    // taken after the assert passes.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // The per-user store of a configuration home in `dir`: the one store whose directory a
    // first store creates.
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    // The environment belongs to the whole process, so the old value is saved here and put back in
    // TearDown; otherwise later tests would resolve their store into a removed directory.
    had_xdg = old_xdg != nullptr;
    if (had_xdg) saved_xdg = old_xdg;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // The assert below shows that default_store_path follows XDG_CONFIG_HOME, appending the vendor
    // directory and user.reg.
    store = default_store_path();
    ASSERT_EQ(store, (fs::path(dir) / "nerith" / "user.reg").string());
  }
  void TearDown() override {
    if (had_xdg) {
      ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    // Removes the store and any .bad copy or temporary file left beside it.
    fs::remove_all(dir);
  }

  // The store's directory does not exist at first (loading never creates it), so it is made before
  // the plain text is written; binary mode keeps the LF endings exactly as given.
  void write_store(const std::string& text) {
    fs::create_directories(fs::path(store).parent_path());
    std::ofstream(store, std::ios::binary) << text;
  }
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Parses the stored file directly rather than through load_settings, so tests can check the
  // value types actually written; a failed load is reported but the empty registry is still
  // returned.
  Tregistry reload() {
    Tregistry reg;
    std::string warning;
    EXPECT_TRUE(reg_load(reg, store, warning)) << warning;
    return reg;
  }

  std::string dir;
  std::string store;
  bool had_xdg = false;
  std::string saved_xdg;
};

// Throws rather than returning null so a missing key cannot be dereferenced; gtest reports the
// uncaught exception as a failure of the test.
const Treg_key& key_of(const Tregistry& reg, const char* path) {
  const Treg_key* key = reg_find_key(reg, path);
  if (key == nullptr) throw std::runtime_error(std::string("missing key ") + path);
  return *key;
}

TEST_F(SettingsStore, FirstStartWithoutStoreUsesTheDefaults) {
  Tsettings s;
  // Preset to a non-empty text to show that load_settings clears the warning when no store exists.
  std::string warning = "stale";
  load_settings(s, store, warning);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(s.density, 1024.0);
  EXPECT_EQ(s.sfrequency, 1024.0);
  EXPECT_EQ(s.press_min, 5.0);
  EXPECT_EQ(s.press_max, 300.0);
  EXPECT_EQ(s.press_step, 0.5);
  EXPECT_EQ(s.wave_min, 2.0);
  EXPECT_EQ(s.wave_max, 30.0);
  EXPECT_EQ(s.vert_mode, 0);
  EXPECT_EQ(s.minspeed, 0.3);
  EXPECT_EQ(s.out_type, 1);
  EXPECT_EQ(s.inp_type, 1);
  EXPECT_FALSE(s.out_shear);
  EXPECT_TRUE(s.out_pinfo);
  EXPECT_EQ(s.sname_press, "press");
  EXPECT_EQ(s.sname_shear, "she1");
  EXPECT_EQ(s.sname_temp, "temp");
  EXPECT_EQ(s.sname_cond, "cond");
  EXPECT_EQ(s.sname_acc, "acc");
  EXPECT_EQ(s.sname_vel, "");
  EXPECT_EQ(s.sname_pass, "");
  EXPECT_EQ(s.shear_sensi, "0.003");
  EXPECT_EQ(s.work_path, "");
  EXPECT_EQ(s.save_path, "");
  EXPECT_EQ(s.top, 50);
  EXPECT_EQ(s.left, 50);
  EXPECT_EQ(s.width, 590);
  EXPECT_EQ(s.height, 720);
  // The test program's own directory, with its trailing separator.
  EXPECT_FALSE(s.config_path.empty());
  EXPECT_EQ(s.config_path.back(), '/');
  EXPECT_TRUE(fs::is_directory(s.config_path));
  EXPECT_FALSE(fs::exists(store)) << "loading never creates the store";
}

// The fragments below are searched as substrings, so each checks the order of lines inside it but
// not the order of the fragments.
TEST_F(SettingsStore, StoreWritesTheLayoutAndValueTypes) {
  Tsettings s;
  default_settings(s);
  std::string msg;
  ASSERT_TRUE(store_settings(s, store, msg)) << msg;
  const std::string text = read_file(store);
  EXPECT_TRUE(text.starts_with("REGEDIT4\r\n"));
  // 1024.0 is 0x4090000000000000, stored least significant byte first.
  for (const char* line : {
           "[HKEY_CURRENT_USER\\software\\nerith\\quenor]\r\n@=\"author: Quenor developers\"\r\n"
           "\"Version\"=\"1.05\"\r\n\"Date\"=\"13.08.2009\"\r\n",
           "[HKEY_CURRENT_USER\\software\\nerith\\quenor\\env]\r\n",
           "\"inp_type\"=dword:00000001\r\n",
           "[HKEY_CURRENT_USER\\software\\nerith\\quenor\\layout]\r\n\"Top\"=dword:00000032\r\n"
           "\"Left\"=dword:00000032\r\n\"Height\"=dword:000002d0\r\n\"Width\"=dword:0000024e\r\n",
           "[HKEY_CURRENT_USER\\software\\nerith\\quenor\\output]\r\n\"out_type\"=dword:"
           "00000001\r\n"
           "\"out_shear\"=\"0\"\r\n\"out_pinfo\"=\"1\"\r\n",
           "\"density\"=hex:00,00,00,00,00,00,90,40\r\n",
           "\"press_step\"=hex:00,00,00,00,00,00,e0,3f\r\n",
           "\"vert_mode\"=dword:00000000\r\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // Every line ends in CR LF.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  // Doubles are stored as binary, integers as dwords and texts as strings.
  const Tregistry reg = reload();
  const Treg_key& par = key_of(reg, "software\\nerith\\quenor\\par");
  EXPECT_EQ(reg_value_type(par, "sname_shear"), Treg_type::string);
  EXPECT_EQ(reg_value_type(par, "minspeed"), Treg_type::binary);
  EXPECT_EQ(reg_value_type(par, "vert_mode"), Treg_type::dword);
  // Only the store itself is left in its directory: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(store).parent_path()),
                          fs::directory_iterator()),
            1);
}

// Every setting is changed to a non-default value; the texts include quotes, backslashes, an empty
// string, a space and a non-ASCII byte to exercise escaping on write and read.
TEST_F(SettingsStore, EverySettingSurvivesARoundTrip) {
  Tsettings s;
  default_settings(s);
  const std::vector<std::pair<const char*, const char*>> changes = {
      {"work_path", "/data/in/"},
      {"save_path", "/data/out \"q\"\\x/"},
      {"config_path", "/opt/quenor/"},
      {"inp_type", "3"},
      {"Top", "-20"},
      {"Left", "1900"},
      {"Height", "1000"},
      {"Width", "800"},
      {"out_type", "3"},
      {"out_shear", "1"},
      {"out_pinfo", "0"},
      {"keywords", "turbulence, dissipation, Ostsee"},
      {"license", "CC-BY-4.0"},
      {"institution", "Institut f\xFCr Meereskunde"},
      {"creator_name", "A. N. Other"},
      {"creator_email", "a.other@example.org"},
      {"project", "P400 \"mixing\""},
      {"sname_press", "P"},
      {"sname_shear", "she1,she2"},
      {"sname_temp", "NTC"},
      {"sname_cond", ""},
      {"sname_acc", "Ax"},
      {"sname_vel", "speed"},
      {"sname_pass", "chl turb"},
      {"shear_sensi", "0.003,0.0041"},
      {"sname_alig", "NTC"},
      {"press_alig", "0.1"},
      {"density", "1026.25"},
      {"sfrequency", "512"},
      {"press_min", "-0.75"},
      {"press_max", "1234.5"},
      {"press_step", "0.1"},
      {"wave_min", "1"},
      {"wave_max", "45.5"},
      {"vert_mode", "2"},
      {"minspeed", "0.05"},
      {"eps_method", "1"},
      {"fft_len", "512"},
      {"diss_len", "3072"},
      {"probe_k0", "48.5,52"},
      {"shear_noise", "0.01"},
      {"f_aa", "98"},
      {"goodman", "0"},
      {"isr_unbiased", "0"},
      {"shear_despike", "0"},
      {"out_atomix", "1"},
      {"title", "Ostsee 2009, Profile"},
      {"authors", "A. N. Other, B. Author"},
      {"summary", "Dissipation profiles"},
      {"platform_type", "vertical profiler"},
      {"source", "free-fall profiler"},
      {"principal_investigator", "C. Person"},
      {"cruise", "AL333"},
      {"vessel", "Alkor"},
      {"station_name", "TF0271"},
      {"references", "doi:10.0/x"},
      {"acknowledgement", "The crew"},
      {"profiles", "1"},
      {"profile_min", "12.5"},
      {"chi_method", "2"},
      {"sname_ntc", "T1,T2"},
      {"ntc_poles", "1"},
      {"ntc_tau", "7.25"},
      {"ntc_tau_exp", "-0.5"},
      {"ntc_tau_fit", "1"},
      {"chi_model", "1"},
  };
  // Ties the list to the store's full set of names, so adding a setting without an entry here
  // fails this test.
  ASSERT_EQ(changes.size(), setting_names().size());
  std::string msg;
  for (const auto& [name, value] : changes) ASSERT_TRUE(set_setting(s, name, value, msg)) << msg;
  ASSERT_TRUE(store_settings(s, store, msg)) << msg;
  Tsettings loaded;
  std::string warning;
  load_settings(loaded, store, warning);
  EXPECT_EQ(warning, "");
  // Compared as text through get_setting, so a double must come back formatted exactly as given,
  // e.g. "0.1" and not a longer expansion.
  for (const auto& [name, value] : changes) {
    std::string got;
    ASSERT_TRUE(get_setting(loaded, name, got));
    EXPECT_EQ(got, value) << name;
  }
  EXPECT_EQ(loaded.top, -20);
  EXPECT_EQ(loaded.press_step, 0.1);
}

// Key path and value names here differ in letter case from the ones the program writes; minspeed
// and sname_temp still load from the PAR key, so the lookup ignores case. A value of the wrong
// type falls back to its default without making the file unreadable, so the warning stays empty.
TEST_F(SettingsStore, AcceptedTypesWhenLoading) {
  write_store(
      "REGEDIT4\n\n"
      "[HKEY_CURRENT_USER\\software\\nerith\\quenor\\output]\n"
      "\"out_type\"=\"3\"\n"
      "\"out_shear\"=dword:00000001\n"
      "\"out_pinfo\"=\"0\"\n"
      "[HKEY_CURRENT_USER\\Software\\Nerith\\Quenor\\PAR]\n"
      "\"VERT_MODE\"=\"two\"\n"
      "\"density\"=\"1030\"\n"
      "\"sfrequency\"=hex:00,00,00,00,00,00,80\n"
      "\"wave_max\"=hex:00,00,00,00,00,00,f8,7f\n"
      "\"minspeed\"=hex:9a,99,99,99,99,99,c9,3f\n"
      "\"sname_press\"=dword:00000005\n"
      "\"sname_temp\"=\"T\"\n"
      "\"probe_k0\"=hex:00,00,00,00,00,00,48,40\n"
      "\"shear_noise\"=hex:00,00,00,00,00,00,f8,7f\n");
  Tsettings s;
  std::string warning;
  load_settings(s, store, warning);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(s.out_type, 3) << "an integer stored as a string";
  EXPECT_TRUE(s.out_shear) << "a boolean stored as a number";
  EXPECT_FALSE(s.out_pinfo);
  EXPECT_EQ(s.vert_mode, 0) << "a string that is no integer gives the default";
  EXPECT_EQ(s.density, 1024.0) << "a double stored as a string counts as absent";
  EXPECT_EQ(s.sfrequency, 1024.0) << "a binary value of 7 bytes is no double";
  EXPECT_EQ(s.wave_max, 30.0) << "a stored NaN counts as absent";
  EXPECT_EQ(s.minspeed, 0.2);
  EXPECT_EQ(s.sname_press, "press") << "a text stored as a number counts as absent";
  EXPECT_EQ(s.sname_temp, "T");
  // probe_k0 was one number before it took a list per probe: a store of then keeps its value.
  EXPECT_EQ(s.probe_k0, "48") << "a list setting stored as a double";
  EXPECT_EQ(s.shear_noise, "0") << "a stored NaN counts as absent";
}

// 99999999999 does not fit a 32-bit integer and falls back like the other non-decimal forms;
// work_path after it still loads, so one bad value does not stop the rest of the key.
TEST_F(SettingsStore, AnIntegerStringLoadsOnlyInPlainDecimal) {
  // inp_type defaults to 1; a string that is no plain decimal integer counts as absent.
  const std::vector<std::pair<std::string, int>> cases = {
      {"2", 2},  {"-3", -3}, {"$3", 1}, {"x3", 1},          {"0x3", 1}, {" 3", 1},
      {"+3", 1}, {"3 ", 1},  {"", 1},   {"99999999999", 1}, {"3.0", 1},
  };
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE("\"" + stored + "\"");
    write_store("REGEDIT4\n[HKEY_CURRENT_USER\\software\\nerith\\quenor\\env]\n\"inp_type\"=\"" +
                stored + "\"\n\"work_path\"=\"w\"\n");
    Tsettings s;
    std::string warning;
    load_settings(s, store, warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(s.inp_type, expected);
    EXPECT_EQ(s.work_path, "w");
  }
}

// The stored type of a value is kept: out_type came in as a string, so its new value 2 is written
// back as the string "2" rather than a dword.
TEST_F(SettingsStore, IntegerStoredAsStringIsWrittenBackAsString) {
  write_store(
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\software\\nerith\\quenor\\output]\r\n"
      "\"out_type\"=\"3\"\r\n");
  Tsettings s;
  std::string warning;
  std::string msg;
  load_settings(s, store, warning);
  ASSERT_EQ(s.out_type, 3);
  s.out_type = 2;
  ASSERT_TRUE(store_settings(s, store, msg)) << msg;
  const Tregistry reg = reload();
  const Treg_key& output = key_of(reg, "software\\nerith\\quenor\\output");
  std::string text;
  ASSERT_TRUE(reg_read_string(output, "out_type", text));
  EXPECT_EQ(text, "2");
  // Other integers are still numbers.
  std::uint32_t number = 0;
  EXPECT_TRUE(reg_read_dword(key_of(reg, "software\\nerith\\quenor\\env"), "inp_type", number));
}

// The store may hold keys of other programs and extra values under the program's own key; a store
// must keep them all. The blob line continues onto the next with a trailing backslash, and hex(7)
// is a type the program does not read.
TEST_F(SettingsStore, ForeignKeysAndValuesAreKept) {
  const std::string foreign =
      "REGEDIT4\n\n"
      "[HKEY_CURRENT_USER\\software\\nerith]\n"
      "\"VaredoveRozuZevozo\"=\"/usr/share/doc/quenor/help/replace.html\"\n\n"
      "[HKEY_CURRENT_USER\\software\\other vendor\\tool]\n"
      "@=\"default\"\n"
      "\"list\"=hex(7):61,00,62,00,00,00\n"
      "\"blob\"=hex:01,02,\\\n  03,04\n"
      "\"count\"=dword:ffffffff\n\n"
      "[HKEY_CURRENT_USER\\software\\nerith\\quenor\\par]\n"
      "\"own_extra\"=\"kept too\"\n"
      "\"density\"=hex:00,00,00,00,00,10,90,40\n";
  write_store(foreign);
  Tsettings s;
  std::string warning;
  std::string msg;
  load_settings(s, store, warning);
  // Loaded from the binary value even though the store also holds foreign keys.
  EXPECT_EQ(s.density, 1028.0);
  EXPECT_EQ(help_path(store), "/usr/share/doc/quenor/help/replace.html");
  ASSERT_TRUE(store_settings(s, store, msg)) << msg;

  const Tregistry reg = reload();
  std::string text;
  ASSERT_TRUE(reg_read_string(key_of(reg, "software\\nerith"), "VaredoveRozuZevozo", text));
  EXPECT_EQ(text, "/usr/share/doc/quenor/help/replace.html");
  const Treg_key& tool = key_of(reg, "software\\other vendor\\tool");
  // Four values: the default value written as @, list, blob and count.
  ASSERT_EQ(tool.values.size(), 4u);
  EXPECT_TRUE(reg_read_string(tool, "", text));
  EXPECT_EQ(text, "default");
  EXPECT_EQ(reg_value_type(tool, "list"), Treg_type::other);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(reg_read_binary(tool, "blob", bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  std::uint32_t count = 0;
  ASSERT_TRUE(reg_read_dword(tool, "count", count));
  EXPECT_EQ(count, 0xffffffffu);
  // The unread hex(7) value is written back byte for byte, now with CR LF.
  EXPECT_NE(read_file(store).find("\"list\"=hex(7):61,00,62,00,00,00\r\n"), std::string::npos);
  EXPECT_TRUE(reg_read_string(key_of(reg, "software\\nerith\\quenor\\par"), "own_extra", text));
  EXPECT_EQ(text, "kept too");
}

// A store that does not parse gives the defaults and a warning naming the file; the next store
// moves the old text aside to user.reg.bad unchanged and writes a fresh store, so a later load is
// clean.
TEST_F(SettingsStore, UnreadableStoreGivesDefaultsAWarningAndIsKeptAsBad) {
  const std::string garbage =
      "REGEDIT4\n[HKEY_CURRENT_USER\\software\\nerith\\quenor\\par]\n"
      "\"density\"=hex:zz\n";
  write_store(garbage);
  Tsettings s;
  std::string warning;
  load_settings(s, store, warning);
  EXPECT_NE(warning.find("unreadable"), std::string::npos) << warning;
  EXPECT_NE(warning.find(store), std::string::npos) << warning;
  EXPECT_EQ(s.density, 1024.0);
  EXPECT_FALSE(fs::exists(store + ".bad")) << "loading changes nothing on disk";
  s.sname_press = "P2";
  std::string msg;
  ASSERT_TRUE(store_settings(s, store, msg)) << msg;
  EXPECT_EQ(read_file(store + ".bad"), garbage);
  Tsettings again;
  load_settings(again, store, warning);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(again.sname_press, "P2");
}

// The help location is a value beside the settings; a later store of the settings keeps it like
// any foreign value.
TEST_F(SettingsStore, HelpLocationIsRecordedBesideTheSettings) {
  EXPECT_EQ(help_path(store), "") << "absent value reads as an empty path";
  std::string msg;
  ASSERT_TRUE(record_help_path("/opt/q/help/replace.html", store, msg)) << msg;
  Tsettings s;
  default_settings(s);
  ASSERT_TRUE(store_settings(s, store, msg)) << msg;
  EXPECT_EQ(help_path(store), "/opt/q/help/replace.html");
}

// Without XDG_CONFIG_HOME the path falls back to HOME/.config, the usual configuration home.
TEST(SettingsStorePath, FollowsTheConfigurationHome) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old_xdg != nullptr ? old_xdg : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(default_store_path(), "/tmp/cfg/nerith/user.reg");
  ::unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (home != nullptr) {
    EXPECT_EQ(default_store_path(), std::string(home) + "/.config/nerith/user.reg");
  }
  if (old_xdg != nullptr) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// Each malformed text must fail with a message; a dword takes at most eight hex digits, so the ten
// digits of the bad dword case fail.
TEST(RegistryText, RejectsMalformedFiles) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no header", "[HKEY_CURRENT_USER\\a]\n"},
      {"other header", "Windows Registry Editor Version 5.00\n"},
      {"value before key", "REGEDIT4\n\"a\"=\"b\"\n"},
      {"other hive", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\a]\n"},
      {"unclosed key", "REGEDIT4\n[HKEY_CURRENT_USER\\a\n"},
      {"unterminated text", "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"a\"=\"b\n"},
      {"unknown escape", "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"a\"=\"b\\q\"\n"},
      {"text after value", "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"a\"=\"b\" x\n"},
      {"bad dword", "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"a\"=dword:1234567890\n"},
      {"bad hex", "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"a\"=hex:0g\n"},
      {"unknown type", "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"a\"=qword:1\n"},
      {"no equals", "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"a\" \"b\"\n"},
  };
  for (const auto& [what, text] : cases) {
    std::deque<Treg_key> keys;
    std::string msg;
    EXPECT_FALSE(reg_parse(text, keys, msg)) << what;
    EXPECT_FALSE(msg.empty()) << what;
  }
}

TEST(RegistryText, FormatAndParseAreInverse) {
  Tregistry reg;
  // Forward slashes and the trailing slash are turned into the backslash path with none at the
  // end, as the check of keys[0].path below shows.
  Treg_key& key = reg_open_key(reg, "software/nerith/quenor/");
  reg_write_string(key, "", "a \"quoted\" C:\\path\\ line\r\nnext");
  reg_write_dword(key, "n", 0x8000000au);
  reg_write_binary(key, "empty", {});
  reg_write_binary(key, "b", {0x00, 0xff, 0x10});
  // Names match regardless of case, so "N" replaces "n" and its dword becomes a string; the key
  // ends with four values: the default, n/N, empty and b.
  reg_write_string(key, "N", "replaces n whatever its type");
  const std::string text = reg_format(reg);
  std::deque<Treg_key> keys;
  std::string msg;
  ASSERT_TRUE(reg_parse(text, keys, msg)) << msg;
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].path, "software\\nerith\\quenor");
  ASSERT_EQ(keys[0].values.size(), 4u);
  std::string value;
  ASSERT_TRUE(reg_read_string(keys[0], "", value));
  EXPECT_EQ(value, "a \"quoted\" C:\\path\\ line\r\nnext");
  EXPECT_EQ(reg_value_type(keys[0], "n"), Treg_type::string);
  // Preset to one byte to show that reading an empty binary value clears the vector.
  std::vector<std::uint8_t> bytes{1};
  ASSERT_TRUE(reg_read_binary(keys[0], "empty", bytes));
  EXPECT_TRUE(bytes.empty());
  // Formatting the parsed keys again gives the same text, so escaping of quotes, backslashes and
  // CR LF inside strings is lossless.
  EXPECT_EQ(reg_format(Tregistry{"", keys, false}), text);
}

TEST(RegistryText, ParsesInLinearTime) {
  // Many keys and many values of one key, half of them repeated under other letter cases: a
  // parser that searches the keys or values found so far for each line takes minutes here.
  std::string text = "REGEDIT4\n";
  // Keys k0 to k99999 each appear twice, and K7 matches k7, so 100000 keys result and the values
  // land in k7, the eighth key.
  constexpr int count = 200000;
  for (int i = 0; i < count; ++i)
    text += "[HKEY_CURRENT_USER\\k" + std::to_string(i % (count / 2)) + "]\n";
  text += "[HKEY_CURRENT_USER\\K7]\n";
  // Names alternate in case: i=6 gives "v3" and i=7 gives "V3", so each name appears twice and
  // 100000 values remain.
  for (int i = 0; i < count; ++i)
    text += "\"" + std::string(i % 2 ? "V" : "v") + std::to_string(i / 2) + "\"=dword:1\n";
  std::deque<Treg_key> keys;
  std::string msg;
  ASSERT_TRUE(reg_parse(text, keys, msg)) << msg;
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(count / 2));
  ASSERT_EQ(keys[7].values.size(), static_cast<std::size_t>(count / 2))
      << "the value named again replaces the first";
  // The replacing value keeps the first one's place among the values but takes the later line's
  // spelling.
  EXPECT_EQ(keys[7].values[3].name, "V3") << "the later line wins, spelling included";
}

TEST(SettingAccess, RefusesValuesOutsideTheirDomain) {
  struct Tcase {
    const char* name;
    const char* value;
    bool accepted;
  };
  const Tcase cases[] = {
      {"vert_mode", "0", true},    {"vert_mode", "2", true},    {"vert_mode", "3", false},
      {"vert_mode", "-1", false},  {"out_type", "1", true},     {"out_type", "3", true},
      {"out_type", "0", false},    {"out_type", "9", false},    {"inp_type", "3", true},
      {"inp_type", "4", false},    {"press_step", "0", false},  {"press_step", "-0.5", false},
      {"press_step", "0.1", true}, {"sfrequency", "0", false},  {"wave_min", "-2", false},
      {"wave_max", "0", false},    {"minspeed", "-0.1", false}, {"minspeed", "0", true},
      {"density", "-1", false},    {"density", "5000", true},   {"Width", "0", false},
      {"Top", "-20", true},        {"press_min", "-5", true},   {"vert_mode", "0x1", false},
      {"out_atomix", "2", false},  {"out_atomix", "1", true},
      {"creator_email", "", true}, {"creator_email", "a.b@sea.example.org", true},
      {"creator_email", "a.b", false},  {"creator_email", "a@b@c.org", false},
      {"creator_email", "@sea.org", false}, {"creator_email", "a b@sea.org", false},
      {"creator_email", "ab@sea", false},   {"creator_email", "a@b.org, c@d.org", false},
      {"chi_method", "2", true},  {"chi_method", "3", false},  {"chi_method", "-1", false},
      {"ntc_poles", "1", true},   {"ntc_poles", "3", false},   {"ntc_poles", "0", false},
      {"ntc_tau", "0", false},    {"ntc_tau", "0.5", true},    {"ntc_tau", "101", false},
      {"ntc_tau_exp", "0.1", false}, {"ntc_tau_exp", "-0.5", true}, {"ntc_tau_exp", "-3", false},
      {"ntc_tau_fit", "2", false},   {"chi_model", "1", true},      {"chi_model", "2", false},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    Tsettings s;
    default_settings(s);
    // Kept to show that a refused value leaves the setting as it was.
    const Tsettings before = s;
    std::string msg;
    EXPECT_EQ(set_setting(s, c.name, c.value, msg), c.accepted) << msg;
    if (!c.accepted) {
      EXPECT_NE(msg.find(c.name), std::string::npos) << msg;
      std::string value;
      std::string old;
      get_setting(s, c.name, value);
      get_setting(before, c.name, old);
      EXPECT_EQ(value, old) << "a refused value changes nothing";
    }
  }
  std::string msg;
  Tsettings s;
  EXPECT_FALSE(set_setting(s, "out_type", "9", msg));
  // The refusal of an unknown output type lists the formats that are allowed.
  EXPECT_NE(msg.find(output_format_list()), std::string::npos) << msg;
}

TEST(SettingAccess, RejectsUnknownNamesAndUnparsableValues) {
  Tsettings s;
  default_settings(s);
  // shear_sens is an unknown name; the other values cannot be read as their setting's type (1.5
  // for an integer, "yes" for a boolean, a comma in a double, an empty double, an integer too
  // large).
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"no_such_setting", "1"}, {"vert_mode", "1.5"}, {"out_type", "three"},  {"out_shear", "yes"},
      {"density", "1,025"},     {"minspeed", ""},     {"Top", "99999999999"}, {"shear_sens", "0.1"},
  };
  for (const auto& [name, value] : bad) {
    std::string msg;
    EXPECT_FALSE(set_setting(s, name, value, msg)) << name << "=" << value;
    EXPECT_FALSE(msg.empty());
  }
  std::string msg;
  // Names are matched regardless of case, and doubles accept exponent notation: 1.0255e3 is
  // 1025.5.
  ASSERT_TRUE(set_setting(s, "VERT_MODE", "1", msg));
  EXPECT_EQ(s.vert_mode, 1);
  ASSERT_TRUE(set_setting(s, "density", "1.0255e3", msg));
  EXPECT_EQ(s.density, 1025.5);
}

}  // namespace

// The temperature microstructure's settings state nothing while chi_method is 0, so results
// without chi keep the attributes they always had; with a chi method every one is in effect.
TEST(SettingAccess, ChiSettingsAreInEffectOnlyWithAChiMethod) {
  Tsettings s;
  default_settings(s);
  EXPECT_EQ(s.chi_method, 0);
  EXPECT_EQ(s.sname_ntc, "ntc");
  EXPECT_EQ(s.ntc_poles, 2);
  for (const char* name : {"chi_method", "sname_ntc", "ntc_poles", "ntc_tau", "ntc_tau_exp",
                           "ntc_tau_fit", "chi_model", "CHI_MODEL"})
    EXPECT_FALSE(setting_in_effect(s, name)) << name;
  // rfind at position 0 tests for the prefix "chi"; every processing setting outside the chi and
  // ntc group is in effect even while chi_method is 0.
  for (const std::string& name : processing_setting_names()) {
    if (name.rfind("chi", 0) != 0 && name.find("ntc") == std::string::npos) {
      EXPECT_TRUE(setting_in_effect(s, name)) << name;
    }
  }
  // With any chi method every processing setting is in effect, the chi ones included.
  s.chi_method = 1;
  for (const std::string& name : processing_setting_names())
    EXPECT_TRUE(setting_in_effect(s, name)) << name;
}
