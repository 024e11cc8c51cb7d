// Windows has no converter of line ends, and Notepad keeps the line ends a file has (one that
// older versions show as a single line): tallyset writes the file anew with CR LF, and the
// download's sample tallymon.cfg has them, as Notepad keeps them when it is edited.

#include "shared/config_file.h"

namespace tally {

std::string_view lf_only_line_ends_text() {
  return "line ends are LF only; tallymon.cfg needs CR LF (write it again with tallyset.exe, or "
         "start from the sample tallymon.cfg of the download)";
}

}  // namespace tally
