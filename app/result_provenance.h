// What a NetCDF result records about itself: what it holds, the input it was made from (name
// and SHA-256), when and by which command or window action, and every processing setting, so
// that the run can be repeated from the file alone.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"
#include "files/netcdf_writer.h"

enum class Tresult_kind { profile, shear, sections, converted };

// The part common to every result of one input: source, input_sha256, history, date_created,
// product_version and, unless `settings` is null (unprocessed conversion), setting_<name> for
// every processing setting, the ACDD texts the settings state and the column roles of the
// sensor names. The input is read once for its digest; an unreadable input leaves the digest
// out. `action` is the command (without its input files) or window action that started the
// run; the history is "<date_created> <action> <input file>", the input quoted for a shell, so
// it names the command that makes this one file, whichever files and jobs the run had.
Tnetcdf_globals input_provenance(const Tsettings* settings, const std::string& input_file,
                                 const std::string& action);

// The ACDD texts the settings state about every NetCDF result (keywords, license, institution,
// creator_name, creator_email, project), set in `globals`.
void add_stated_metadata(const Tsettings& settings, Tnetcdf_globals& globals);

// One word of a command as a POSIX shell needs it typed: unchanged when it holds only letters,
// digits and "_-./=,:@%+", otherwise in single quotes (a quote inside as '\'').
std::string shell_word(const std::string& word);

// The globals of one result file: the common part with the kind's title, summary,
// processing_level and dimension name, and the run's processing information lines.
Tnetcdf_globals result_globals(const Tnetcdf_globals& common, Tresult_kind kind,
                               const std::vector<std::string>& processing_lines);

// "YYYY-MM-DDThh:mm:ssZ" of the current time (UTC), or of SOURCE_DATE_EPOCH (seconds since
// 1970) when that is set to a whole number, so that repeated runs can write identical files.
std::string utc_time_now();
