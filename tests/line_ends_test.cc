// The CR LF line ends of redirected text on Windows: each LF alone gains its CR, a CR LF stays
// one line end, and a CR LF split between two writes is not doubled.

#include "shared/line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

TEST(LineEnds, EveryLineEndsInCrLf) {
  struct Row {
    std::string text;
    std::string written;
  };
  const std::vector<Row> rows = {
      {"", ""},
      {"no line end", "no line end"},
      {"tallymon: x: No such file or directory\n", "tallymon: x: No such file or directory\r\n"},
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"already\r\n", "already\r\n"},
      {"a CR alone\rstays", "a CR alone\rstays"},
      {"\r\r\n", "\r\r\n"},
      {std::string("NUL\0\n", 5), std::string("NUL\0\r\n", 6)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    bool after_cr = false;
    EXPECT_EQ(crlf_line_ends(row.text, after_cr), row.written);
  }
}

TEST(LineEnds, PiecesOfOneStreamMakeTheSameBytesAsTheWhole) {
  const std::vector<std::vector<std::string>> streams = {
      {"line\r", "\nnext\n"},
      {"line", "\n", "\n"},
      {"a\r", "b\n"},
      {"\r", "", "\n"},
  };
  const std::vector<std::string> written = {"line\r\nnext\r\n", "line\r\n\r\n", "a\rb\r\n", "\r\n"};
  for (std::size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    bool after_cr = false;
    std::string out;
    for (const std::string& piece : streams[i]) out += crlf_line_ends(piece, after_cr);
    EXPECT_EQ(out, written[i]);
  }
}

}  // namespace
}  // namespace tally
