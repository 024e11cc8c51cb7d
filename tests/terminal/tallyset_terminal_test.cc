// tallyset run for real in a pseudo-terminal, its screen read back through libvterm, and run
// with redirected input; and a configuration it wrote, read back by tallymon.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/pty_session.h"
#include "terminal/shown_rows.h"

namespace tally::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kConfigName = "tallymon.cfg";
const std::string kExampleFile =
    "My BBS\r\nC:\\BBS\r\nC:\\BBS\\TXT\\AVERAGE\r\ny\r\nn\r\n4, 14, 15, 7, 11, 1\r\n";
const std::string kOldFile = "an older\r\nconfiguration\r\n";

constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kInsert = "\x1b[2~";
constexpr std::string_view kCtrlC = "\x03";

// The key prompt drops keys typed before it is ready, so a key is typed again until the program
// has gone.
std::optional<ExitStatus> answer_key_prompt(PtySession& session) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    session.send("k");
    if (auto status = session.wait_exit(200ms)) return status;
  }
  return session.wait_exit();
}

class TallysetTerminal : public ::testing::Test {
 protected:
  PtyOptions options() const {
    PtyOptions o;
    o.program = TALLYSET_PATH;
    o.working_directory = dir.path();
    return o;
  }
  std::string config() const { return read_file(dir.file(kConfigName)); }
  // Keys typed before the program has set up its terminal would meet the terminal's line
  // discipline (CR turned into LF), so the tests type, as a person does, once the first
  // question shows. (Screen rows are compared without their trailing blanks.)
  static void wait_for_first_question(PtySession& session) {
    ASSERT_TRUE(session.wait_for_text("Enter Your BBS Name :"));
  }

  TempDir dir;
};

TEST_F(TallysetTerminal, BothScreensThenTheExampleFile) {
  // Standard error apart: the screen is the dialog's alone, and the hint at the end (the example's
  // DOS paths are not mapped) goes there once the terminal is given back.
  PtyOptions with_error_apart = options();
  with_error_apart.capture_error = true;
  PtySession session(with_error_apart);
  wait_for_first_question(session);
  session.send("My BBS\rC:\\BBS\rC:\\BBS\\TXT\\AVERAGE\ry\rn");
  ASSERT_TRUE(session.wait_for_text("bulletins <y or n> : n"));
  expect_shown(
      session,
      {
          {0, {}},
          {1, {{0, "TALLYSET - by Varnholt", 9}}},
          {2, {}},
          {3, {{0, "Enter Your BBS Name : My BBS", 10}}},
          {4, {}},
          {5, {{0, "Enter path to your USERS.DAT file (no trailing backslash) : C:\\BBS", 11}}},
          {6, {}},
          {7,
           {{0, "Input path and name of output file (no extension) : C:\\BBS\\TXT\\AVERAGE", 12}}},
          {8, {}},
          {9, {{0, "Would you like the SysOp to be included (user #1) <y or n> : y", 13}}},
          {10, {}},
          {11, {{0, "Would you like a pause (%PA) at the end of the bulletins <y or n> : n", 14}}},
          {12, {}},
          {24, {}},
      });
  EXPECT_EQ(session.cursor(), (CursorPosition{11, 69}));

  session.send("\r4\r14\r15\r7\r11\r1");
  ASSERT_TRUE(session.wait_for_text("(0 to 7 only!) : 1"));
  expect_shown(session, {
                            {0, {}},
                            {1, {{0, "TALLYSET - by Varnholt", 9}}},
                            {2, {}},
                            {3,
                             {{0, "Color 0 is BLACK", 7},
                              {28, "Color 1", 1},
                              {42, "Color 2", 2},
                              {56, "Color 3", 3}}},
                            {4, {{28, "Color 4", 4}, {42, "Color 5", 5}, {56, "Color 6", 6}}},
                            {5, {{28, "Color 7", 7}, {42, "Color 8", 8}, {56, "Color 9", 9}}},
                            {6, {{28, "Color 10", 10}, {42, "Color 11", 11}, {56, "Color 12", 12}}},
                            {7, {{28, "Color 13", 13}, {42, "Color 14", 14}, {56, "Color 15", 15}}},
                            {8, {}},
                            {9, {{0, "Input Color for the Border : 4", 10}}},
                            {10, {}},
                            {11, {{0, "Input Color for the Header : 14", 11}}},
                            {12, {}},
                            {13, {{0, "Input Color for your BBS Name : 15", 12}}},
                            {14, {}},
                            {15, {{0, "Input Color for the text in the bulletin : 7", 13}}},
                            {16, {}},
                            {17, {{0, "Input Color for the Information in the bulletin : 11", 14}}},
                            {18, {}},
                            {19, {{0, "Input Color for Background (0 to 7 only!) : 1", 15}}},
                            {20, {}},
                        });
  EXPECT_FALSE(file_exists(dir.file(kConfigName)));  // nothing is written before the last answer

  session.send("\r");
  EXPECT_EQ(session.wait_exit(), exited_with(0));
  expect_shown(session, {
                            {20, {}},
                            {21, {{0, "Hang on, writing TALLYMON.CFG....", 9}}},
                            {22, {}},
                            {23, {}},
                        });
  EXPECT_EQ(config(), kExampleFile);
  EXPECT_EQ(session.captured_error(),
            "tallyset: tallymon would find problems in these answers; see 'tallymon --check'\n");
}

TEST_F(TallysetTerminal, LongAnswerAcceptedOnItsFirstRow) {
  PtySession session(options());
  wait_for_first_question(session);
  session.send(std::string(100, 'b'));
  session.send(kHome);
  session.send("\r");
  const std::string q2 = "Enter path to your USERS.DAT file (no trailing backslash) : ";
  ASSERT_TRUE(session.wait_for_text("no trailing backslash) :"));
  // 22 prompt characters and 58 of the answer fill row 4; the other 42 wrap onto row 5, where
  // the line end of Enter leads, and the empty line leaves the next question right below.
  expect_shown(session, {
                            {3, {{0, "Enter Your BBS Name : " + std::string(58, 'b'), 10}}},
                            {4, {{0, std::string(42, 'b'), 10}}},
                            {5, {{0, q2, 11}}},
                            {6, {}},
                        });
  EXPECT_EQ(session.cursor(), (CursorPosition{5, 60}));
  session.send(kCtrlC);
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"));
  EXPECT_EQ(answer_key_prompt(session), exited_with(130));
}

TEST_F(TallysetTerminal, CursorShapeFollowsInsertMode) {
  constexpr int kBlock = 1;
  constexpr int kUnderline = 2;
  PtySession session(options());
  wait_for_first_question(session);
  session.send("ab");
  ASSERT_TRUE(session.wait_for_text("Name : ab"));
  EXPECT_EQ(session.screen().cursor_shape(), kUnderline);
  session.send(kInsert);
  EXPECT_TRUE(session.wait_until([&] { return session.screen().cursor_shape() == kBlock; }));
  session.send("\r");  // Enter leaves insert mode; the next question starts in overwrite
  ASSERT_TRUE(session.wait_for_text("no trailing backslash) :"));
  EXPECT_TRUE(session.wait_until([&] { return session.screen().cursor_shape() == kUnderline; }));
  session.send(kCtrlC);
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"));
  EXPECT_EQ(answer_key_prompt(session), exited_with(130));
}

TEST_F(TallysetTerminal, CtrlCAfterMyBWritesNoFile) {
  write_file(dir.file(kConfigName), kOldFile);
  PtySession session(options());
  wait_for_first_question(session);
  session.send("My B");
  ASSERT_TRUE(session.wait_for_text("Name : My B"));
  session.send(kCtrlC);
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"));
  expect_shown(session, {
                            {3, {{0, "Enter Your BBS Name : My B*Break*", 10}}},
                            {4, {{0, "Hit any key to return to system", 10}}},
                        });
  EXPECT_EQ(answer_key_prompt(session), exited_with(130));
  EXPECT_EQ(config(), kOldFile);
}

// Editing an answer on a terminal of the model's 80 columns and on a wider one: after every key
// the terminal shows the answer and the cursor where the line entry has them, and the key cost
// few bytes: a character typed, rubbed out or deleted at the end at most 4, one inserted or
// deleted within the row (the rest of the row moving by one cell) at most 12. A deletion leaves
// a blank in the answer's colour at the end of the text, next to the screen's own blanks in
// another foreground, which looks the same and is not drawn again.
TEST_F(TallysetTerminal, EditingAnAnswerSendsFewBytesPerKey) {
  constexpr std::string_view kPrompt = "Enter Your BBS Name : ";
  constexpr std::string_view kBackspace = "\x7f";
  constexpr std::string_view kDelete = "\x1b[3~";
  constexpr std::string_view kLeft = "\x1b[D";
  constexpr std::string_view kRight = "\x1b[C";
  for (const int columns : {80, 100}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    PtyOptions wide = options();
    wide.columns = columns;
    PtySession session(wide);
    wait_for_first_question(session);
    std::string answer;
    std::size_t position = 0;
    // Types `key`, which leaves `answer` with the cursor at `position`, and gives the bytes the
    // terminal received for it.
    auto press = [&](std::string_view key) {
      const std::size_t before = session.output().size();
      session.send(key);
      const std::string shown = std::string(kPrompt) + answer;
      const CursorPosition cursor{3, static_cast<int>(kPrompt.size() + position)};
      EXPECT_TRUE(session.wait_until([&] {
        return session.row_text(3) == shown && session.cursor() == cursor;
      })) << "shows \""
          << session.row_text(3) << "\", expected \"" << shown << "\"; cursor in column "
          << session.cursor().column << ", expected " << cursor.column;
      return session.output().size() - before;
    };
    struct Cost {
      const char* what;
      std::size_t bytes;
      std::size_t budget;
    };
    std::vector<Cost> costs;
    for (int i = 0; i < 50; ++i) {
      answer += static_cast<char>('a' + i % 26);
      ++position;
      costs.push_back({"typed at the end", press(answer.substr(answer.size() - 1)), 4});
    }
    for (int i = 0; i < 35; ++i) {
      --position;
      press(kLeft);
    }
    press(kInsert);
    for (char c : std::string("XYZ")) {
      answer.insert(position++, 1, c);
      costs.push_back({"inserted within the row", press(std::string(1, c)), 12});
    }
    for (int i = 0; i < 3; ++i) {
      answer.erase(position, 1);
      costs.push_back({"deleted within the row", press(kDelete), 12});
    }
    for (int i = 0; i < 3; ++i) {
      answer.erase(--position, 1);
      costs.push_back({"rubbed out within the row", press(kBackspace), 12});
    }
    while (position < answer.size()) {
      ++position;
      press(kRight);
    }
    for (int i = 0; i < 3; ++i) {
      answer.pop_back();
      --position;
      costs.push_back({"Backspace at the end", press(kBackspace), 4});
    }
    for (int i = 0; i < 3; ++i) {
      --position;
      press(kLeft);
      answer.pop_back();
      costs.push_back({"Delete at the end", press(kDelete), 4});
    }
    for (const Cost& cost : costs) EXPECT_LE(cost.bytes, cost.budget) << cost.what;
    session.send(kCtrlC);
    ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"));
    EXPECT_EQ(answer_key_prompt(session), exited_with(130));
  }
}

TEST_F(TallysetTerminal, EnterAtEveryQuestion) {
  PtySession session(options());
  wait_for_first_question(session);
  session.send(std::string(11, '\r'));
  EXPECT_EQ(session.wait_exit(), exited_with(0));
  EXPECT_EQ(config(), "\r\n\r\n\r\n\r\n\r\n, , , , , \r\n");
}

// A terminal answering on its own (here a window title, as ESC ] and as 0x9D) types nothing into
// the answer; a character code page 437 cannot hold is refused with the bell.
TEST_F(TallysetTerminal, TerminalStringsTypeNothingAndForeignCharactersRing) {
  const auto bells = [](const PtySession& s) {
    return std::count(s.output().begin(), s.output().end(), '\a');
  };
  PtySession session(options());
  wait_for_first_question(session);
  session.send("My");
  session.send("\x1b]0;title\x07");
  session.send(
      "\x9D"
      "2;title\x9C");
  session.send(" B");
  ASSERT_TRUE(session.wait_for_text("Name : My B"));
  EXPECT_EQ(bells(session), 0);
  session.send("\xE2\x82\xAC");  // the euro sign
  EXPECT_TRUE(session.wait_until([&] { return bells(session) == 1; }));
  session.send("BS");
  ASSERT_TRUE(session.wait_for_text("Name : My BBS"));
  expect_shown(session, {{3, {{0, "Enter Your BBS Name : My BBS", 10}}}});
  EXPECT_EQ(bells(session), 1);
  session.send("\rC:\\BBS\rC:\\BBS\\TXT\\AVERAGE\ry\rn\r4\r14\r15\r7\r11\r1\r");
  EXPECT_EQ(session.wait_exit(), exited_with(0));
  EXPECT_EQ(config(), kExampleFile);
}

TEST_F(TallysetTerminal, RedirectedInputThatRunsOut) {
  const std::string report = "Input past end of file in module TALLYSET at address ";
  {
    SCOPED_TRACE("standard input and output redirected");
    write_file(dir.file(kConfigName), kOldFile);
    const RedirectedRun run = run_redirected(TALLYSET_PATH, {}, dir.path(), "My BBS\r\r\r");
    EXPECT_EQ(run.status, exited_with(62));
    EXPECT_EQ(run.output.find(report), std::string::npos) << run.output;
    EXPECT_TRUE(run.error.starts_with(report)) << run.error;
    EXPECT_TRUE(
        run.error.ends_with("\ntallyset: Input past end of file: the keyboard input ended\n"))
        << run.error;
    EXPECT_EQ(run.output.find("Hit any key"), std::string::npos);
    EXPECT_EQ(config(), kOldFile);
  }
  {
    SCOPED_TRACE("standard input redirected, the screen a terminal");
    PtyOptions o = options();
    o.standard_input = "My BBS\r\r\r";
    PtySession session(o);
    EXPECT_EQ(session.wait_exit(), exited_with(62));
    // The fourth question is on row 10; the report's line end leads to row 11.
    expect_shown(
        session,
        {
            {3, {{0, "Enter Your BBS Name : My BBS", 10}}},
            {9, {{0, "Would you like the SysOp to be included (user #1) <y or n> : ", 13}}},
        });
    EXPECT_EQ(session.row_text(10).substr(0, report.size()), report);
    EXPECT_EQ(session.screen().text().find("Hit any key"), std::string::npos);
    EXPECT_EQ(config(), kOldFile);
  }
}

// The lines of a file with CR LF line ends.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start) + "<no line end>");
  return lines;
}

// The file in `dir` whose name is `name` without regard to case.
std::string find_file(const std::string& dir, const std::string& name) {
  const auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (lower(entry.path().filename().string()) == lower(name)) return entry.path().string();
  }
  return dir + "/" + name + " (missing)";
}

TEST(TallysetAndTallymon, ConfigurationReadBack) {
  // The example's answers, with the two paths made relative so that they lead into the test's
  // directory: BBS\USERS.DAT with the SysOp alone, bulletins BBS\TXT\AVERAGE.ans and .asc.
  TempDir dir;
  std::filesystem::create_directories(dir.file("BBS/TXT"));
  std::string users(2 * 1567, '\0');
  const std::size_t sysop = 1567;  // record 2: user #1
  users[sysop] = 5;                // name length
  users.replace(sysop + 1, 5, "SYSOP");
  users[sysop + 404] = 'M';
  users[sysop + 427] = 12;  // logons, 16-bit little-endian
  write_file(dir.file("BBS/USERS.DAT"), users);

  const RedirectedRun set = run_redirected(
      TALLYSET_PATH, {}, dir.path(), "My BBS\rBBS\rBBS\\TXT\\AVERAGE\ry\rn\r4\r14\r15\r7\r11\r1\r");
  ASSERT_EQ(set.status, exited_with(0)) << set.output;
  ASSERT_EQ(read_file(dir.file(kConfigName)),
            "My BBS\r\nBBS\r\nBBS\\TXT\\AVERAGE\r\ny\r\nn\r\n4, 14, 15, 7, 11, 1\r\n");

  const RedirectedRun mon = run_redirected(TALLYMON_PATH, {}, dir.path(), "");
  ASSERT_EQ(mon.status, exited_with(0)) << mon.output;

  // Colours 4, 7 and 1 come back with their leading "0", the background as 1 + 16; "y" counts
  // the SysOp (or no user would be counted at all); "n" leaves out the pause line.
  const std::vector<std::string> ans =
      lines_of(read_file(find_file(dir.file("BBS/TXT"), "AVERAGE.ans")));
  ASSERT_EQ(ans.size(), 18u);
  EXPECT_EQ(ans[0], "%CL|04|17");
  EXPECT_NE(ans[2].find("|14The Average user on the |15My BBS|14......"), std::string::npos)
      << ans[2];
  EXPECT_TRUE(ans[2].ends_with("|04\xB3")) << ans[2];
  EXPECT_TRUE(ans[5].starts_with("\xB3 |07Has Logged On|11 12 |07Times")) << ans[5];
  EXPECT_EQ(ans[17], "|16|08Created by TALLYMON - by Varnholt");

  const std::vector<std::string> asc =
      lines_of(read_file(find_file(dir.file("BBS/TXT"), "AVERAGE.asc")));
  ASSERT_EQ(asc.size(), 18u);
  EXPECT_NE(asc[2].find("The Average user on the My BBS......"), std::string::npos) << asc[2];
  EXPECT_TRUE(asc[5].starts_with("\xB3 Has Logged On 12 Times")) << asc[5];
  EXPECT_EQ(asc[17], "Created by TALLYMON - by Varnholt");
}

}  // namespace
}  // namespace tally::testing
