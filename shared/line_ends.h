#pragma once
/// Line ends of the text the programs write to standard output and standard error on Windows,
/// where a text file (a log the output is redirected to, read in Notepad) ends each line in
/// CR LF. The programs' own text ends its lines in LF alone.

#include <string>
#include <string_view>

namespace tally {

/// `text` with every LF that no CR comes before written as CR LF; everything else as it
/// stands. A stream is written in pieces: `after_cr` says that the last piece ended in a CR,
/// and is set for the next one.
std::string crlf_line_ends(std::string_view text, bool& after_cr);

}  // namespace tally
