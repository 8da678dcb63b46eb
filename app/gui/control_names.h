// Object names of the main window's controls. They keep the window's first layout's names so
// that scripts and tests written against it find the controls; the constants say what each is.
#pragma once

#include <array>

namespace control_name {

inline constexpr char pages[] = "PageControl1";
inline constexpr char file_page[] = "TabSheet1";
inline constexpr char config_page[] = "TabSheet2";
inline constexpr char config_scroll[] = "ConfigScroll";  // the scroll area around the configuration page
inline constexpr char file_list[] = "ListBox1";
inline constexpr char sensor_list[] = "ParBox";
inline constexpr char sensor_heading[] = "Label23";
inline constexpr char sensor_note[] = "SensorNote";  // why the sensor list is empty or short

inline constexpr char press_edit[] = "Edit7";
inline constexpr char shear_edit[] = "Edit8";
inline constexpr char temp_edit[] = "Edit9";
inline constexpr char cond_edit[] = "Edit10";
inline constexpr char acc_edit[] = "Edit11";
inline constexpr char vel_edit[] = "Edit12";
inline constexpr char pass_edit[] = "Edit13";
inline constexpr char density_edit[] = "Edit14";
inline constexpr char sensitivity_edit[] = "Edit15";
inline constexpr char range_min_edit[] = "Edit16";
inline constexpr char range_max_edit[] = "Edit17";
inline constexpr char interval_edit[] = "Edit18";
inline constexpr char wave_min_edit[] = "Edit19";
inline constexpr char wave_max_edit[] = "Edit20";
inline constexpr char align_edit[] = "Edit21";
inline constexpr char align_dist_edit[] = "Edit22";
inline constexpr char frequency_edit[] = "Edit1";
inline constexpr char minspeed_edit[] = "Edit2";

inline constexpr char mode_group[] = "RadioGroup1";
inline constexpr char sinking_button[] = "mmrButton1";
inline constexpr char raising_button[] = "mmrButton2";
inline constexpr char towed_button[] = "mmrButton3";
inline constexpr char output_group[] = "RadioGroup2";
inline constexpr char tob_button[] = "OutButton1";
inline constexpr char ascii_button[] = "OutButton2";
inline constexpr char mat_button[] = "OutButton3";
inline constexpr char netcdf_button[] = "OutButton4";
// In the order of the stored numbers: deployment mode 0, 1, 2 and output type 1 to 4.
inline constexpr std::array<const char*, 3> mode_buttons = {sinking_button, raising_button, towed_button};
inline constexpr std::array<const char*, 4> output_buttons = {tob_button, ascii_button, mat_button, netcdf_button};

inline constexpr char estimate_group[] = "EstimateGroup";
inline constexpr char quick_button[] = "EstimateButton1";
inline constexpr char corrected_button[] = "EstimateButton2";
// In the order of the stored eps_method: 0 quick, 1 corrected.
inline constexpr std::array<const char*, 2> estimate_buttons = {quick_button, corrected_button};
inline constexpr char fft_len_edit[] = "FftLenEdit";
inline constexpr char diss_len_edit[] = "DissLenEdit";
inline constexpr char vibration_box[] = "GoodmanBox";
inline constexpr char despike_box[] = "DespikeBox";
inline constexpr char unbiased_box[] = "UnbiasedFitBox";
inline constexpr char atomix_box[] = "AtomixBox";
inline constexpr char probe_k0_edit[] = "ProbeK0Edit";
inline constexpr char f_aa_edit[] = "FaaEdit";
inline constexpr char shear_noise_edit[] = "ShearNoiseEdit";

// Chi from the fast thermistors (the settings chi_method, sname_ntc, ntc_poles, ntc_tau,
// ntc_tau_exp, ntc_tau_fit, chi_model).
inline constexpr char chi_group[] = "ChiGroup";
inline constexpr char chi_method_box[] = "ChiMethodBox";
inline constexpr char ntc_edit[] = "NtcEdit";
inline constexpr char ntc_poles_box[] = "NtcPolesBox";
inline constexpr char ntc_tau_edit[] = "NtcTauEdit";
inline constexpr char ntc_tau_exp_edit[] = "NtcTauExpEdit";
inline constexpr char ntc_tau_fit_box[] = "NtcTauFitBox";
inline constexpr char chi_model_box[] = "ChiModelBox";

// What NetCDF results state about themselves (the ACDD settings of the same names).
inline constexpr char metadata_group[] = "NetcdfMetadataGroup";
inline constexpr char keywords_edit[] = "KeywordsEdit";
inline constexpr char license_edit[] = "LicenseEdit";
inline constexpr char institution_edit[] = "InstitutionEdit";
inline constexpr char creator_name_edit[] = "CreatorNameEdit";
inline constexpr char creator_email_edit[] = "CreatorEmailEdit";
inline constexpr char project_edit[] = "ProjectEdit";

// What ATOMIX results state about themselves (the settings of the same names).
inline constexpr char atomix_group[] = "AtomixDescriptionGroup";
inline constexpr char title_edit[] = "TitleEdit";
inline constexpr char authors_edit[] = "AuthorsEdit";
inline constexpr char summary_edit[] = "SummaryEdit";
inline constexpr char platform_type_edit[] = "PlatformTypeEdit";
inline constexpr char source_edit[] = "SourceEdit";
inline constexpr char principal_investigator_edit[] = "PrincipalInvestigatorEdit";
inline constexpr char cruise_edit[] = "CruiseEdit";
inline constexpr char vessel_edit[] = "VesselEdit";
inline constexpr char station_name_edit[] = "StationNameEdit";
inline constexpr char references_edit[] = "ReferencesEdit";
inline constexpr char acknowledgement_edit[] = "AcknowledgementEdit";

inline constexpr char profiles_box[] = "ProfilesBox";
inline constexpr char profile_min_edit[] = "ProfileMinEdit";

inline constexpr char shear_files_box[] = "CheckBox1";
inline constexpr char info_lines_box[] = "CheckBox2";

}  // namespace control_name
