// tallymon --preview run for real: in a pseudo-terminal, its screens read back cell by cell
// through libvterm, and with its output redirected.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/cp437.h"
#include "support/temp_dir.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

using namespace std::chrono_literals;

// Two screens cleared by %CL and three ends of a screen: two pauses and the end of the file.
const std::string kBulletin =
    "%CL|14|17First screen\r\n"
    "|02\xB3 second line\r\n"
    "%PA%CL|12|16Red\r\n"
    "%PA|15|20End\r\n";
constexpr std::string_view kPrompt = "Pause - any key goes on, Esc or q ends the preview";

// What the cells from `column` on must show: the glyphs of `bytes` (code page 437) in one pair
// of PC colours.
struct CellRun {
  int row;
  int column;
  std::string bytes;
  int foreground;
  int background;
};

bool shows(const PtySession& session, const CellRun& run) {
  for (std::size_t at = 0; at < run.bytes.size(); ++at) {
    const ShownCell cell = session.cell(run.row, run.column + static_cast<int>(at));
    const std::string glyph(cp437_glyph_utf8(static_cast<std::uint8_t>(run.bytes[at])));
    if (cell.glyph != glyph || cell.background != run.background) return false;
    if (run.bytes[at] != ' ' && cell.foreground != run.foreground) return false;
  }
  return true;
}

// Waits until every run shows (a screen's rows may come in more than one write); names each
// run that does not.
void expect_shows(PtySession& session, const std::vector<CellRun>& runs) {
  session.wait_until([&] {
    for (const CellRun& run : runs) {
      if (!shows(session, run)) return false;
    }
    return true;
  });
  for (const CellRun& run : runs) {
    SCOPED_TRACE("row " + std::to_string(run.row) + ": " + run.bytes);
    EXPECT_TRUE(shows(session, run)) << session.screen().text();
  }
}

bool terminal_is_given_back(const PtySession& session) {
  const TerminalSettings settings = session.terminal_settings();
  return settings.echo && settings.canonical && settings.signals && session.autowrap() &&
         session.screen().pen_is_default() && session.screen().cursor_visible();
}

class PreviewTerminal : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir_.file("menu.ans"), kBulletin); }
  PtyOptions options(std::vector<std::string> args) const {
    PtyOptions o;
    o.program = TALLYMON_PATH;
    o.args = std::move(args);
    o.working_directory = dir_.path();
    return o;
  }
  bool prompt_on(PtySession& session, int row) {
    return session.wait_until([&] { return session.row_text(row) == kPrompt; });
  }
  // At the first pause: the first screen, then a key, and the second screen at its pause.
  void first_then_second_screen(PtySession& session) {
    expect_shows(session, first_screen());
    session.send("x");
    ASSERT_TRUE(prompt_on(session, 1));
    expect_shows(session, second_screen());
  }

  // The screens the rules of the display codes make of kBulletin: the clear screen takes the
  // colours of its moment (white on black at the start, green on blue at the second), each
  // colour code holds for the glyphs after it, and the prompt stands in white on black at the
  // start of the row below the last line end.
  static std::vector<CellRun> first_screen() {
    return {{0, 0, "First screen", 14, 1},       {0, 12, std::string(68, ' '), 7, 0},
            {1, 0, "\xB3 second line", 2, 1},    {1, 13, std::string(67, ' '), 7, 0},
            {2, 0, std::string(kPrompt), 15, 0}, {3, 0, std::string(80, ' '), 7, 0}};
  }
  static std::vector<CellRun> second_screen() {
    return {{0, 0, "Red", 12, 0},
            {0, 3, std::string(77, ' '), 2, 1},
            {1, 0, std::string(kPrompt), 15, 0},
            {1, static_cast<int>(kPrompt.size()), std::string(80 - kPrompt.size(), ' '), 2, 1},
            {2, 0, std::string(80, ' '), 2, 1},
            {23, 0, std::string(80, ' '), 2, 1}};
  }
  static std::vector<CellRun> third_screen() {
    return {{0, 0, "Red", 12, 0}, {1, 0, "End", 15, 4}, {1, 3, std::string(77, ' '), 2, 1}};
  }

  TempDir dir_;
};

// Three screens, each cell as the bytes say; a key at each pause goes on, and at the end of the
// file the preview ends with exit status 0 and the terminal as it was.
TEST_F(PreviewTerminal, ClearAndTwoPausesShowThreeScreens) {
  PtySession session(options({"--preview", "menu.ans"}));
  ASSERT_TRUE(prompt_on(session, 2));
  ASSERT_NO_FATAL_FAILURE(first_then_second_screen(session));
  session.send(" ");
  ASSERT_EQ(session.wait_exit(), exited_with(0));
  expect_shows(session, third_screen());
  EXPECT_TRUE(terminal_is_given_back(session));
}

// Esc (or q) at the first pause ends the preview there: status 0, the first screen without the
// prompt, the terminal's modes given back.
TEST_F(PreviewTerminal, EscOrQAtTheFirstPauseEndsIt) {
  for (const std::string key : {"\x1b", "q"}) {
    SCOPED_TRACE(key);
    PtySession session(options({"--preview", "menu.ans"}));
    ASSERT_TRUE(prompt_on(session, 2));
    session.send(key);
    ASSERT_EQ(session.wait_exit(), exited_with(0));
    EXPECT_TRUE(terminal_is_given_back(session));
    EXPECT_EQ(session.row_text(0), "First screen");
    EXPECT_EQ(session.screen().text().find(kPrompt), std::string::npos);
  }
}

// Ctrl-C at a pause is the break end, as in the dialog: "*Break*", the key prompt, 130.
TEST_F(PreviewTerminal, CtrlCAtAPauseIsTheBreakEnd) {
  PtySession session(options({"--preview", "menu.ans"}));
  ASSERT_TRUE(prompt_on(session, 2));
  session.send("\x03");
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"));
  std::optional<ExitStatus> status;
  for (int attempt = 0; attempt < 100 && !status; ++attempt) {
    session.send("k");
    status = session.wait_exit(200ms);
  }
  EXPECT_EQ(status, exited_with(130));
  EXPECT_TRUE(terminal_is_given_back(session));
}

// Made smaller than 80 x 24 at a pause, the preview shows the dialog's size message and keys
// only ring; made large again, the screen comes back as it was and a key goes on.
TEST_F(PreviewTerminal, ATerminalMadeTooSmallWaitsForItsSize) {
  PtySession session(options({"--preview", "menu.ans"}));
  ASSERT_TRUE(prompt_on(session, 2));
  session.resize(20, 60);
  ASSERT_TRUE(session.wait_for_text("tallymon needs a terminal of at least 80 x 24;"));
  EXPECT_TRUE(session.wait_for_text("this one is 60 x 20."));
  const std::size_t shrunk = session.output().size();
  session.send("x");
  ASSERT_TRUE(
      session.wait_until([&] { return session.output().find('\a', shrunk) != std::string::npos; }));
  session.resize(25, 80);
  ASSERT_TRUE(prompt_on(session, 2));
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(0) == "First screen"; }));
  ASSERT_NO_FATAL_FAILURE(first_then_second_screen(session));
  session.send("q");
  ASSERT_EQ(session.wait_exit(), exited_with(0));
}

// The rows as text, a mark line for each %CL and %PA.
const std::string kMarks[] = {"---- %CL: the caller's screen is cleared ----\n",
                              "---- %PA: the board waits for a key ----\n"};

// Redirected, the preview writes the text of the screen's rows and reads no key; a dumb
// terminal gets the same text.
TEST_F(PreviewTerminal, RedirectedOrDumbItWritesTheRowsAsText) {
  const std::string expected = kMarks[0] + "First screen\n\u2502 second line\n" + kMarks[1] +
                               kMarks[0] + "Red\n" + kMarks[1] + "End\n";
  PtyOptions redirected = options({"--preview", "menu.ans"});
  redirected.capture_output = true;
  PtySession session(redirected);
  ASSERT_EQ(session.wait_exit(), exited_with(0));
  EXPECT_EQ(session.captured_output(), expected);
  EXPECT_EQ(session.input_waiting(), 0);

  PtyOptions dumb = options({"--preview", "menu.ans"});
  dumb.environment = {"TERM=dumb"};
  PtySession at_dumb(dumb);
  ASSERT_EQ(at_dumb.wait_exit(), exited_with(0));
  std::string shown = at_dumb.output();
  for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(terminal_is_given_back(at_dumb));
}

// --color=always gives each glyph its PC colours as SGR colours (ANSI order red-green-blue, the
// bright foregrounds 90 to 97), a reset ending every row that set one.
TEST_F(PreviewTerminal, ColorAlwaysGivesTheColours) {
  PtyOptions redirected = options({"--preview", "menu.ans", "--color=always"});
  redirected.capture_output = true;
  PtySession session(redirected);
  ASSERT_EQ(session.wait_exit(), exited_with(0));
  EXPECT_EQ(session.captured_output(), kMarks[0] + "\x1b[93;44mFirst screen\x1b[0m\n" +
                                           "\x1b[32;44m\u2502 second line\x1b[0m\n" + kMarks[1] +
                                           kMarks[0] + "\x1b[91;40mRed\x1b[0m\n" + kMarks[1] +
                                           "\x1b[97;41mEnd\x1b[0m\n");
}

// Without FILE the bulletin of tallymon.cfg; one not yet written is error 53, named on
// standard error with what to do, and a directory in its place error 75.
TEST_F(PreviewTerminal, TheBulletinOfTheConfiguration) {
  write_file(dir_.file("tallymon.cfg"), "My BBS\r\n.\r\nout\r\ny\r\ny\r\n4, 14, 15, 7, 11, 1\r\n");
  PtyOptions missing = options({"--preview"});
  missing.capture_output = true;
  missing.capture_error = true;
  {
    PtySession session(missing);
    ASSERT_EQ(session.wait_exit(), exited_with(53));
    EXPECT_NE(session.captured_error().find("tallymon: out.ans: the bulletin tallymon.cfg line "
                                            "3 names is not there; run 'tallymon' first"),
              std::string::npos)
        << session.captured_error();
  }
  write_file(dir_.file("out.asc"), "%CLplain\r\n");
  PtyOptions plain = options({"--preview", "--plain"});
  plain.capture_output = true;
  {
    PtySession session(plain);
    ASSERT_EQ(session.wait_exit(), exited_with(0));
    EXPECT_EQ(session.captured_output(), kMarks[0] + "plain\n");
  }
  make_directory(dir_.file("out.ans"));
  PtySession session(missing);
  ASSERT_EQ(session.wait_exit(), exited_with(75));
}

}  // namespace
}  // namespace tally::testing
