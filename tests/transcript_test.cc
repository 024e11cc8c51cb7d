/*
 * Drives a console through its write, line end, clear and finish calls and compares the plain text
 * that comes out. The presenter hands its bytes to a callback that collects them in one string, so
 * a test can look at the output between calls. A line is passed on once it is complete, and
 * console_finish passes on an unfinished one.
 */
#include "shared/transcript.h"

#include <gtest/gtest.h>

#include <string>

namespace tally {
namespace {

// A console shown through a transcript, collecting what it writes.
class Transcript : public ::testing::Test {
 protected:
  Transcript() : presenter([this](std::string_view bytes) { written += bytes; }) {
    // The console keeps a pointer to the presenter, and the callback appends to written, so both
    // are declared before console and outlive it.
    console.presenter = &presenter;
  }
  void line(const std::string& text) {
    console_write(console, text);
    console_line_end(console);
  }
  std::string written;
  TranscriptPresenter presenter;
  Console console;
};

TEST_F(Transcript, RowsWithoutTrailingBlanksAtTheEnd) {
  console_clear(console);
  line("");
  line("TALLYSET - by Varnholt  ");
  console_set_foreground(console, 12);
  console_write(console, "Enter Your BBS Name : ");
  // Each line is written as it completes; the prompt's line is not complete yet.
  EXPECT_EQ(written, "\nTALLYSET - by Varnholt\n");
  console_finish(console);
  EXPECT_EQ(written, "\nTALLYSET - by Varnholt\nEnter Your BBS Name :\n");
}

TEST_F(Transcript, GlyphsInUtf8AndNoControlBytes) {
  console_clear(console);
  line("\xC9\xCD\xBB \x1b[31m \x07");
  console_bell(console);
  console_finish(console);
  EXPECT_EQ(written, "\u2554\u2550\u2557 \u2190[31m \u2022\n");
  EXPECT_EQ(console.pending_bells, 0);
}

TEST_F(Transcript, EachLineAsItCompletesAndOnlyOnce) {
  console_clear(console);
  std::string expected;
  // Rows 1 to 7 scroll off the 24 rows that scroll after they were written: none twice.
  for (int i = 1; i <= 30; ++i) {
    line("row " + std::to_string(i));
    expected += "row " + std::to_string(i) + "\n";
    EXPECT_EQ(written, expected);
  }
  console_write(console, "partial");
  EXPECT_EQ(written, expected);
  console_finish(console);
  expected += "partial\n";
  EXPECT_EQ(written, expected);
  // A second finish has nothing left to pass on and must not repeat the partial line.
  console_finish(console);
  EXPECT_EQ(written, expected);
}

TEST_F(Transcript, ClearedScreenIsKeptBeforeTheNextOne) {
  console_clear(console);
  line("first screen");
  console_clear(console);
  line("second screen");
  console_finish(console);
  EXPECT_EQ(written, "first screen\nsecond screen\n");
}

TEST(TranscriptLine, BlanksAndNulAtTheEndDropped) {
  // The explicit length keeps the NUL inside the string; a plain literal would end there. A NUL
  // before other text becomes a blank.
  EXPECT_EQ(transcript_line(std::string("a b \0 ", 6)), "a b\n");
  EXPECT_EQ(transcript_line(std::string("\0x", 2)), " x\n");
  EXPECT_EQ(transcript_line(std::string(80, ' ')), "\n");
}

}  // namespace
}  // namespace tally
