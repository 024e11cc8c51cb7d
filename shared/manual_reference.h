#pragma once
/// Where a program's manual is, as the last line of its --help text names it: the manual page
/// "tallymon(1)" where manual pages are installed (POSIX), or the text file "tallymon.txt" that
/// lies beside the program in the Windows download.

#include <string>
#include <string_view>

namespace tally {

enum class ManualForm {
  page,       // a manual page of section 1
  text_file,  // <program>.txt beside the program
};

/// The manual of `program` in `form`: "tallymon(1)" or "tallymon.txt".
std::string manual_reference(std::string_view program, ManualForm form);

/// The form of this platform's build (manual_reference_posix.cc, manual_reference_win.cc).
ManualForm native_manual_form();

}  // namespace tally
