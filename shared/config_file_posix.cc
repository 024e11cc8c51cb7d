// A tallymon.cfg with LF-only line ends is converted with unix2dos (of the dos2unix package).

#include "shared/config_file.h"

namespace tally {

std::string_view lf_only_line_ends_text() {
  return "line ends are LF only; tallymon.cfg needs CR LF (unix2dos tallymon.cfg)";
}

}  // namespace tally
