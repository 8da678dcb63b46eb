#include "pipeline/spike_step.h"

#include "dataset/opd_data.h"
#include "dataset/text_rules.h"
#include "numerics/spike_check.h"

void spike_check_column(double* values, int n, const std::string& name, std::string& error,
                        std::vector<std::string>& log, char* replaced) {
  std::string check_msg;
  int nint = 0;
  devchk(values, n, spike_block_len, spike_sfak, missing_value, nint, check_msg, replaced);
  if (check_msg.empty()) {
    log.push_back("devchk " + name + ", sfak = " + format_general(spike_sfak) +
                  ", nint values = " + std::to_string(nint));
  } else {
    error += "\r\n";
    error += check_msg;
  }
}
