/*
 * Applies one of the two shear-stage spike removals to a single column in place and reports the
 * outcome as a log line or as appended error text.
 */
#include "pipeline/spike_step.h"

#include "dataset/opd_data.h"
#include "dataset/text_rules.h"
#include "numerics/shear_despike.h"
#include "numerics/spike_check.h"

int despike_shear_column(double* values, int n, const std::string& name, double fs,
                          std::vector<std::string>& log, char* replaced) {
  // Only fs is set; every other despike parameter keeps its default.
  Tshear_despike_params params;
  params.fs = fs;
  const Tshear_despike_result r = despike_shear(values, n, params, missing_value, replaced);
  log.push_back("despike " + name + ", replaced values = " + std::to_string(r.replaced) +
                ", passes = " + std::to_string(r.passes));
  return r.passes;
}

void spike_check_column(double* values, int n, const std::string& name, std::string& error,
                        std::vector<std::string>& log, char* replaced) {
  std::string check_msg;
  int nint = 0;
  // Blocks of 40 values and the factor 2.7; nint receives the count that the log line reports.
  devchk(values, n, spike_block_len, spike_sfak, missing_value, nint, check_msg, replaced);
  // An empty message counts as success. On failure no log line is written, and the message follows
  // CR LF even when error was empty.
  if (check_msg.empty()) {
    log.push_back("devchk " + name + ", sfak = " + format_general(spike_sfak) +
                  ", nint values = " + std::to_string(nint));
  } else {
    error += "\r\n";
    error += check_msg;
  }
}
