// The processing settings: one record for everything the user chooses (sensor names,
// processing parameters, output options, last directories, window placement), persisted in
// the per-user store under software\nerith\quenor with the subkeys env, layout, output, par.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Tsettings {
  // env
  std::string work_path;    // last directory of the input file dialogs
  std::string save_path;    // output directory of the batch run, ending in '/'
  std::string config_path;  // stored and restored only
  int inp_type = 0;         // input dialog filter: 1 *.mrd, 2 *.tob, 3 all files
  // layout (registry names "Top", "Left", "Height", "Width"); plain members so they are kept
  // even where no window exists; the window copies them in and out.
  int top = 0;
  int left = 0;
  int height = 0;
  int width = 0;
  // output
  int out_type = 0;  // 1 TOB, 2 ASCII data columns, 3 MAT version 5
  bool out_shear = false;
  bool out_pinfo = false;
  // What NetCDF results state about themselves (ACDD attributes of the same names); empty: left
  // out. keywords is a comma list; creator_email empty or one address.
  std::string keywords;
  std::string license;
  std::string institution;
  std::string creator_name;
  std::string creator_email;
  std::string project;
  // par
  std::string sname_press;
  std::string sname_shear;  // comma list
  std::string sname_temp;
  std::string sname_cond;   // may be empty
  std::string sname_acc;    // comma list of acceleration sensors, "pshear" from the first
  std::string sname_vel;    // empty: the shear stage derives the velocity
  std::string sname_pass;   // comma list carried through unchanged
  std::string shear_sensi;  // comma list, one sensitivity per shear sensor
  std::string sname_alig;   // comma list of sensors aligned to the pressure sensor
  std::string press_alig;   // comma list of their distances in m
  double density = 0.0;     // kg/m^3
  double sfrequency = 0.0;  // Hz
  double press_min = 0.0;   // dbar (m when towed)
  double press_max = 0.0;
  double press_step = 0.0;  // averaging interval, dbar (m when towed)
  double wave_min = 0.0;    // cycles per metre
  double wave_max = 0.0;
  int vert_mode = 0;      // 0 vertical sinking, 1 vertical raising, 2 horizontal towed
  double minspeed = 0.0;  // m/s
  int eps_method = 0;     // 0 quick estimate, 1 corrected estimate
  int fft_len = 0;        // samples per spectral segment of the corrected estimate
  int diss_len = 0;       // samples per dissipation window of the corrected estimate
  // cpm, the probes' spatial response the corrected estimate divides out: one value for every
  // probe or a comma list, one per shear sensor
  std::string probe_k0;
  // 1/s rms, the shear channels' white noise (one value or one per shear sensor); 0: estimated
  // from the profile's quietest spectra
  std::string shear_noise;
  double f_aa = 0.0;      // Hz, the shear channels' anti-aliasing cut-off; 0: none declared
  int goodman = 0;        // 1: the corrected estimate removes vibration coherent with sname_acc
  int isr_unbiased = 0;   // 1: the inertial-subrange fit removes the mean log bias of the spectrum
  int shear_despike = 0;  // 1: the corrected estimate's shear probes get the collision despike
  int profiles = 0;          // 0 the first run of rows through the cuts, 1 every profile
  double profile_min = 0.0;  // shortest profile kept with profiles 1, dbar (m when towed)
  // Temperature microstructure (chi from the fast thermistors; needs eps_method 1).
  int chi_method = 0;        // 0 none, 1 with the shear epsilon, 2 maximum likelihood
  std::string sname_ntc;     // comma list of one or two fast thermistor channels
  int ntc_poles = 0;         // 1 or 2 poles of the thermistor's response
  double ntc_tau = 0.0;      // ms, the thermistor's time constant at 1 m/s
  double ntc_tau_exp = 0.0;  // speed exponent of the time constant
  int ntc_tau_fit = 0;       // 1: the time constant fitted per profile (chi_method 1)
  int chi_model = 0;         // 0 Kraichnan, 1 Batchelor spectrum
  // 1: every file processed with eps_method 1 also gets "<stem>_atomix.nc" (ATOMIX layout).
  int out_atomix = 0;
  // Global attributes of the ATOMIX result under their own names, set once by the user; the
  // first five must not be empty with out_atomix 1 (atomix_missing_settings).
  std::string title;
  std::string authors;
  std::string summary;
  std::string platform_type;
  std::string source;  // the instrument, e.g. its model
  std::string principal_investigator;
  std::string cruise;  // empty: the input header's cruise
  std::string vessel;  // empty: the input header's ship
  std::string station_name;
  std::string references;
  std::string acknowledgement;

  // Derived by checkparameter, never stored.
  std::vector<double> shear_sens;
  int n_shear = 0;
  std::vector<double> align_dist;
  int n_align = 0;

  // Program identity.
  std::string program_name = "Quenor";
  std::string program_version = "1.05";
  std::string program_date = "13.08.2009";
};

// The stored settings a run with out_atomix 1 needs filled (the ATOMIX result's required
// descriptive attributes), in store order, and those of them that are empty in `settings`.
std::vector<std::string> atomix_required_settings();
std::vector<std::string> atomix_missing_settings(const Tsettings& settings);
// True for a text creator_email may hold: empty, or one address "name@host.domain" without
// blanks, quotes, commas or angle brackets.
bool is_email_address(std::string_view text);

// Directory of the running executable with a trailing '/' (empty when unknown).
std::string executable_directory();

// Every stored setting at its default (the values a first start uses).
void default_settings(Tsettings& settings);
// The text the window's "Reset all parameters" puts into the control of the setting with this
// stored name: its default, except for density (1025.0 where a first start uses 1024). Empty
// for an unknown name.
std::string_view window_reset_text(std::string_view name);

// Fills the record from the store at `store_path`; every absent value (or a value of a type
// the setting does not accept) takes its default. When the store file cannot be parsed all
// defaults are used and `warning` says so; otherwise `warning` is left empty. A store path
// that is no readable regular file (reg_refusal) gives the defaults, the refusal in
// `warning` and false; such a store is never written by store_settings either.
bool load_settings(Tsettings& settings, const std::string& store_path, std::string& warning);
// Writes the credit, "Version", "Date" and every setting to the store at `store_path`, keeping
// every other key and value of the file. An integer whose value already exists as a string is
// written as a string. False with `msg` set when the file cannot be written.
bool store_settings(const Tsettings& settings, const std::string& store_path, std::string& msg);

// The help location: string value "VaredoveRozuZevozo" of software\nerith; empty when absent.
std::string help_path(const std::string& store_path);
// Records the help location (the help installation does this, never the program itself).
bool record_help_path(const std::string& help_file, const std::string& store_path,
                      std::string& msg);

// Setting access by registry value name (letter case ignored), in store order, for the
// command line. Texts as stored, integers and booleans as decimal ("0"/"1"), doubles in the
// shortest exact form.
std::vector<std::string> setting_names();
// The names of the settings that decide what a run writes (the output and processing ones;
// not the directories and window placement), in store order.
std::vector<std::string> processing_setting_names();
// False for a setting that does nothing with the others as they are: the temperature
// microstructure's settings while chi_method is 0. Such settings are left out of what a result
// states about its processing, so results without chi stay as they were.
bool setting_in_effect(const Tsettings& settings, std::string_view name);
bool get_setting(const Tsettings& settings, std::string_view name, std::string& value);
// True for a stored setting's name (letter case ignored); else false with `msg` "unknown setting
// "NAME"; the nearest known one is "..."", the nearest by edit distance (nearest_name).
bool known_setting(std::string_view name, std::string& msg);
// Whether the number setting `name` holds a value of its domain (the values set_setting takes;
// true for texts, switches and settings without a domain), and whether it meets what a run needs
// of it beyond that (judged on the whole record, e.g. a sensor name not empty, density 990 to
// 1100). The settings check uses both for its single-setting tests; false for unknown names.
bool setting_in_domain(const Tsettings& settings, std::string_view name);
bool setting_in_run_range(const Tsettings& settings, std::string_view name);

// One stored setting described from the table behind its default and its checks.
struct Tsetting_description {
  std::string name;
  bool window_state = false;  // directories and window placement, not a processing setting
  std::string unit;           // empty: none
  std::string meaning;
  std::string default_text;
  std::string range;  // the values it takes, then what a run needs of it beyond them
};
// Every stored setting, in store order.
std::vector<Tsetting_description> setting_descriptions();
// Parses `value` for the setting's type; false with `msg` set for an unknown name, a value
// that is not a number of the setting's type (integers in plain decimal), or a value outside
// the setting's domain (vert_mode 0 to 2, a known out_type, lengths and rates above 0, ...).
bool set_setting(Tsettings& settings, std::string_view name, std::string_view value,
                 std::string& msg);
