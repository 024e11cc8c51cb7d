// Both programs as jobs of an interactive shell: tallymon in the background with its output in a
// log, tallyset stopped and continued mid-answer, its window resized while it waits for a key,
// and ended by a crash signal.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"
#include "terminal/shown_rows.h"

namespace tally::testing {
namespace {

const std::string kFirstQuestion = "Enter Your BBS Name : ";
const std::string kSecondQuestion = "Enter path to your USERS.DAT file (no trailing backslash) : ";

// The terminal's own input settings: echo, line input, signals.
bool terminal_is_cooked(const PtySession& session) {
  const TerminalSettings settings = session.terminal_settings();
  return settings.echo && settings.canonical && settings.signals;
}

// `tallymon >log 2>&1 &` from an interactive shell: the job finishes on its own, the log has
// the whole transcript, and the terminal's settings are untouched.
TEST(JobControl, BackgroundGeneratorWithItsOutputInALogFinishes) {
  TempDir dir;
  write_sysop_only_board(dir);
  PtyOptions options;
  options.program = TALLYMON_PATH;
  options.working_directory = dir.path();
  options.output_file = dir.file("tallymon.log");
  options.capture_error = true;
  options.background = true;
  PtySession session(options);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, exited_with(0))
      << describe(*status) << " (" << kStoppedJob << ": stopped by the terminal)";
  EXPECT_TRUE(read_file(dir.file("tallymon.log")).ends_with("All done......\n"))
      << read_file(dir.file("tallymon.log"));
  EXPECT_EQ(session.captured_error(), "");
  EXPECT_EQ(session.output(), "");
  EXPECT_TRUE(terminal_is_cooked(session));
}

class DialogJob : public ::testing::Test {
 protected:
  std::unique_ptr<PtySession> start() {
    PtyOptions options;
    options.program = TALLYSET_PATH;
    options.working_directory = dir.path();
    options.job_control = true;
    auto session = std::make_unique<PtySession>(options);
    EXPECT_TRUE(session->wait_for_text(kFirstQuestion.substr(0, kFirstQuestion.size() - 1)));
    return session;
  }
  // Typing goes on where it was: the answer is finished and the next question comes.
  static void expect_typing_goes_on(PtySession& session) {
    session.send("BS\r");
    ASSERT_TRUE(session.wait_for_text(kSecondQuestion));
    expect_shown(session, {
                              {1, {{0, "TALLYSET - by Varnholt", 9}}},
                              {3, {{0, kFirstQuestion + "My BBS", 10}}},
                              {5, {{0, kSecondQuestion, 11}}},
                          });
    EXPECT_EQ(session.cursor(), (CursorPosition{5, static_cast<int>(kSecondQuestion.size())}));
  }

  TempDir dir;
};

// kill -TSTP (or the stop of a background job that reads or sets the terminal, SIGTTIN and
// SIGTTOU), then fg: while stopped the terminal is the shell's again (settings, line wrap,
// colours, cursor); once continued the dialog takes it back and repaints, and typing goes on.
TEST_F(DialogJob, StoppedMidAnswerThenContinued) {
  auto session = start();
  session->send("My B");
  ASSERT_TRUE(session->wait_for_text(kFirstQuestion + "My B"));

  for (int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop));
    session->signal(stop);
    // The settings are given back after the bytes, which may still be on their way.
    ASSERT_TRUE(session->wait_until([&] {
      return terminal_is_cooked(*session) && session->autowrap() &&
             session->screen().pen_is_default() && session->screen().cursor_visible();
    }));
    EXPECT_FALSE(session->wait_exit(std::chrono::milliseconds(0)));

    const std::size_t before = session->output().size();
    session->signal(SIGCONT);
    ASSERT_TRUE(session->wait_until([&] {
      return !terminal_is_cooked(*session) && !session->autowrap() &&
             session->output().find("\x1b[2J", before) != std::string::npos;
    }));
    ASSERT_TRUE(session->wait_for_text(kFirstQuestion + "My B"));
  }
  expect_typing_goes_on(*session);
  session->send("\x1a");  // Ctrl-Z typed is a character of the answer, not a stop
  ASSERT_TRUE(session->wait_for_text(kSecondQuestion + "\u2192"));
  EXPECT_FALSE(terminal_is_cooked(*session));
}

// The window made smaller than 80 x 24 shows the size message in place of the dialog; made
// large again, the dialog is repainted whole and goes on where it was.
TEST_F(DialogJob, ResizedSmallerThenLarger) {
  auto session = start();
  session->send("My B");
  ASSERT_TRUE(session->wait_for_text(kFirstQuestion + "My B"));

  session->resize(20, 60);
  ASSERT_TRUE(session->wait_for_text("tallyset needs a terminal of at least 80 x 24;"));
  EXPECT_TRUE(session->wait_for_text("this one is 60 x 20."));
  EXPECT_EQ(session->screen().text().find(kFirstQuestion), std::string::npos);

  session->resize(30, 100);
  ASSERT_TRUE(session->wait_for_text(kFirstQuestion + "My B"));
  EXPECT_EQ(session->screen().text().find("needs a terminal"), std::string::npos);
  expect_typing_goes_on(*session);

  // A terminal of exactly 80 x 24 is large enough.
  session->resize(24, 80);
  ASSERT_TRUE(session->wait_until([&] {
    return session->row_text(5) == kSecondQuestion.substr(0, kSecondQuestion.size() - 1) &&
           session->row_text(3) == kFirstQuestion + "My BBS";
  }));
}

// Keys typed while the size message stands are held from the answer, a bell for each; made
// large again, the dialog comes back exactly as it was, cursor included, and typing goes on.
TEST_F(DialogJob, KeysWhileTooSmallAreHeldWithABell) {
  auto session = start();
  session->send("My B");
  // The cursor stands after the answer typed so far.
  const CursorPosition after_answer{3, static_cast<int>(kFirstQuestion.size()) + 4};
  ASSERT_TRUE(session->wait_until([&] {
    return session->row_text(3) == kFirstQuestion + "My B" && session->cursor() == after_answer;
  }));
  std::vector<std::string> rows_before;
  for (int row = 0; row < 25; ++row) rows_before.push_back(session->row_text(row));

  session->resize(20, 60);
  ASSERT_TRUE(session->wait_for_text("this one is 60 x 20."));
  const std::size_t shrunk = session->output().size();
  session->send("Z\x7f\r");  // a letter, a backspace and Enter: none reaches the answer
  ASSERT_TRUE(session->wait_until([&] {
    return std::count(session->output().begin() + static_cast<std::ptrdiff_t>(shrunk),
                      session->output().end(), '\a') == 3;
  }));
  EXPECT_TRUE(session->wait_for_text("this one is 60 x 20."));

  session->resize(25, 80);
  // The repaint has ended when every row is back and the cursor after the answer again; the
  // rows drawn first show before the rest have come.
  const auto restored = [&] {
    for (int row = 0; row < 25; ++row) {
      if (session->row_text(row) != rows_before[row]) return false;
    }
    return session->cursor() == after_answer;
  };
  ASSERT_TRUE(session->wait_until(restored));
  expect_typing_goes_on(*session);
}

}  // namespace
}  // namespace tally::testing
