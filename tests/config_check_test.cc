/*
 * Lays out small board directories on disk, runs check_configuration in them and compares the
 * findings it reports with expected messages. The main test is a table: a row alters a default
 * board, and one shared loop runs the check and verifies findings, exit status, open channels and
 * directory entries. Two further tests cover a link owned by another user and a close that fails,
 * and the last checks the summary wording alone. The check takes its paths relative to the current
 * directory, so a test enters the temporary directory just for the call. File access goes through
 * a ChannelTable, built on real files or on a scripted file system that fails chosen calls.
 */
#include "shared/config_check.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/drive_map.h"
#include "shared/files.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"
#include "tallymon_fixtures.h"

namespace tally {
namespace {

using testing::config_text;
using testing::ConfigLines;
using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::User;
using testing::user_file;
using testing::write_board_counting_no_user;
using testing::write_file;
using testing::write_sysop_only_board;

// A socket's entry at `path` (the socket itself closed: the entry stays).
void bind_socket(const std::string& path) {
  // Binding a Unix-domain socket creates its entry in the file system, and closing the descriptor
  // does not remove that entry. The bind fails if something already has the name, so `path` must
  // be free.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict comparison leaves room for a terminating zero. std::string::copy writes none
  // itself; the zero comes from `address{}`, which clears the whole structure first.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// One case of the table. Rows are filled in by position, so the order of the fields matters. The
// last two have defaults and are mostly left out, but a row that gives `drives` must write
// `read_only_directories` before it.
struct Row {
  const char* what;
  // Runs once the default tallymon.cfg and a two-user USERS.DAT exist, so it may rewrite, remove
  // or add to them. It also runs before the directory is listed, so its own changes do not count
  // as changes made by the check.
  std::function<void(const TempDir&)> arrange;  // after tallymon.cfg ("My BBS", ".", "out", y, y)
  // Each finding, "{dir}" standing for the directory; one that ends in "..." is only the start.
  std::vector<std::string> findings;
  // Makes the scripted file system refuse new files with EACCES. The mode of the directory on disk
  // stays as it was.
  bool read_only_directories = false;
  std::string drives{};  // a TALLY_DRIVES value, or none
};

// Puts the temporary directory's path in place of the marker, whose length is the 5 in the replace
// call: with /tmp/x, "{dir}/users.dat" becomes "/tmp/x/users.dat". Text without the marker comes
// back unchanged.
std::string with_dir(std::string text, const std::string& dir) {
  // The search starts again from the front after each replacement, so `dir` must not itself
  // contain "{dir}", or the loop would never end.
  for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
    text.replace(at, 5, dir);
  return text;
}

// Findings are matched by number, order and text, so a row also fails when the check reports
// something extra or reports the same things in another order.
TEST(ConfigCheck, FindsEveryProblemOfTheConfigurationAndItsFiles) {
  // Builds an `arrange` step that writes a default configuration with one change applied. `change`
  // is captured by value because the returned lambda is called long after this call has ended.
  // Since the file is written whole, values the row does not touch keep their defaults.
  const auto config = [](auto change) {
    return [change](const TempDir& d) {
      ConfigLines c;
      change(c);
      write_file(d.file("tallymon.cfg"), config_text(c));
    };
  };
  // tallymon.cfg holds 11 values: five on lines of their own, then six colours. A comma in the
  // board name therefore moves each later value one place on: "." becomes the bulletins' name,
  // "out" the SysOp answer, and the background gets 11 where it had 1. In the messages a
  // background code is 16 plus the number, so 11 shows as |27 and 99 as |115.
  const std::vector<Row> rows = {
      {"LF line ends",
       [](const TempDir& d) {
         // Without CR LF only the five commas separate values. That makes six, the first running
         // from "My BBS" to the 4, so the seventh, the header colour, is the first one missing.
         write_file(d.file("tallymon.cfg"), "My BBS\n.\nout\ny\ny\n4, 14, 15, 7, 11, 1\n");
       },
       {"tallymon.cfg:6: the file ends before the header colour (value 7 of 11); line ends are LF "
        "only; tallymon.cfg needs CR LF (unix2dos tallymon.cfg)"}},
      {"a file that ends after its third line",
       [](const TempDir& d) { write_file(d.file("tallymon.cfg"), "My BBS\r\n.\r\nout\r\n"); },
       {"tallymon.cfg:3: the file ends before the SysOp answer (value 4 of 11)"}},
      {"a colour line of three colours",
       [](const TempDir& d) {
         // Five single values and three colours make eight, so the file ends before the ninth, the
         // text colour.
         write_file(d.file("tallymon.cfg"), "My BBS\r\n.\r\nout\r\ny\r\ny\r\n4, 14, 15\r\n");
       },
       {"tallymon.cfg:6: the file ends before the text colour (value 9 of 11); the six colours "
        "are separated by \", \""}},
      {"a comma in the board name",
       config([](ConfigLines& c) { c.bbs_name = "Harbour, BBS"; }),
       {"tallymon.cfg:1: a comma splits a value of this line in two, so every later value is "
        "shifted: line 1 now gives the board name and the user file's directory, line 2 the "
        "bulletins' name, line 3 the SysOp answer, line 4 the pause answer, line 5 the border "
        "colour, line 6 the header colour, the board name's colour, the text colour, the "
        "information colour and the background colour",
        "tallymon.cfg:1: BBS: {dir}/BBS: No such file or directory (the run stops with "
        "76 \"Path not found\")",
        "tallymon.cfg:3: the SysOp answer out is neither y nor n, and only y or Y is yes: the run "
        "would take it as no (write y or n)",
        "tallymon.cfg:5: the border colour y is not a number from 0 to 15 (the bulletin would "
        "hold |0y)",
        "tallymon.cfg:6: the background colour 11 is not a number from 0 to 7 (the bulletin "
        "would hold |27)"}},
      {"colours that are no numbers 0-15, a background beyond 7",
       config([](ConfigLines& c) { c.colors = "red, 14, 16, 7, 11, 99"; }),
       {"tallymon.cfg:6: the border colour red is not a number from 0 to 15 (the bulletin would "
        "hold |red)",
        "tallymon.cfg:6: the board name's colour 16 is not a number from 0 to 15 (the bulletin "
        "would hold |16)",
        "tallymon.cfg:6: the background colour 99 is not a number from 0 to 7 (the bulletin "
        "would hold |115)"}},
      {"a board name of 38 characters fits",
       config([](ConfigLines& c) { c.bbs_name = std::string(38, 'N'); }),
       {}},
      {"a board name of 39 characters breaks the box",
       config([](ConfigLines& c) { c.bbs_name = std::string(39, 'N'); }),
       {"tallymon.cfg:1: the board name is 39 characters; more than 38 break the bulletin's box "
        "(the title wraps)"}},
      {"a byte-order mark before line 1",
       [](const TempDir& d) {
         // The rest of the file is the default configuration, so the mark alone must account for
         // the single finding.
         write_file(d.file("tallymon.cfg"), "\xEF\xBB\xBF" + config_text(ConfigLines{}));
       },
       {"tallymon.cfg:1: the file begins with a UTF-8 byte-order mark (bytes EF BB BF), which the "
        "bulletin's title would show as ∩╗┐ before the board name (save tallymon.cfg as plain "
        "text without a byte-order mark, or write it again with tallyset)"}},
      {"a board name in UTF-8, each character told once",
       config([](ConfigLines& c) { c.bbs_name = "Caf\xC3\xA9 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"; }),
       {"tallymon.cfg:1: the board name \"Caf\xC3\xA9 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\" is written "
        "in "
        "UTF-8, and callers see each of its bytes as a code page 437 character: \xC3\xA9 would "
        "show as ├⌐, \xE2\x82\xAC as Γé¼ (type the name in tallyset, which writes it in code page "
        "437: \xC3\xA9 is the byte 0x82; code page 437 has no \xE2\x82\xAC)"}},
      {"a board name in code page 437, box-drawing pairs included",
       config([](ConfigLines& c) { c.bbs_name = "\xCD\xB3 Caf\x82 \xB3\xCD"; }),
       {}},
      {"~ in the user file's directory",
       config([](ConfigLines& c) { c.users_dir = "~/bbs"; }),
       {"tallymon.cfg:2: ~/bbs: tallymon does not expand ~ as a shell does; it takes the path as "
        "it stands, under the directory tallymon runs in (write the whole path without ~)",
        "tallymon.cfg:2: ~/bbs: {dir}/~: No such file or directory (the run stops "
        "with 76 \"Path not found\")"}},
      {"a shell variable in the bulletins' name, its directory there",
       [](const TempDir& d) {
         ConfigLines c;
         // The directory really is named ${TEXT}, character for character, so the path resolves
         // and only the warning about expansion remains. In the ~/bbs row the directory is absent,
         // which adds a second finding.
         c.output_base = "${TEXT}/avg";
         write_file(d.file("tallymon.cfg"), config_text(c));
         testing::make_directory(d.file("${TEXT}"));
       },
       {"tallymon.cfg:3: ${TEXT}/avg: tallymon does not expand ${TEXT} as a shell does; it takes "
        "the path as it stands, under the directory tallymon runs in (write the whole path "
        "without ${TEXT})"}},
      {"$NAME after a directory",
       config([](ConfigLines& c) { c.users_dir = "./$BBS_HOME"; }),
       {"tallymon.cfg:2: ./$BBS_HOME: tallymon does not expand $BBS_HOME as a shell does; it "
        "takes the path as it stands, under the directory tallymon runs in (write the whole path "
        "without $BBS_HOME)",
        "tallymon.cfg:2: ./$BBS_HOME: {dir}/$BBS_HOME: No such file or directory (the "
        "run stops with 76 \"Path not found\")"}},
      {"a short name's ~ and a $ before no name are plain characters",
       config([](ConfigLines& c) { c.output_base = "AVG~1$"; }),
       {}},
      {"a bulletins' name ending in .ans",
       config([](ConfigLines& c) { c.output_base = "out.ans"; }),
       {"tallymon.cfg:3: the bulletins' name out.ans ends in .ans, but the run adds .ans and .asc "
        "itself: it would write out.ans.ans and out.ans.asc (write out)"}},
      {"a bulletins' name ending in .ASC",
       config([](ConfigLines& c) { c.output_base = "AVG.ASC"; }),
       {"tallymon.cfg:3: the bulletins' name AVG.ASC ends in .ASC, but the run adds .ans and .asc "
        "itself: it would write AVG.ASC.ans and AVG.ASC.asc (write AVG)"}},
      {"yes/no answers written as words",
       config([](ConfigLines& c) {
         // Both words begin with y and would still be taken as no: the whole value has to be y or
         // Y.
         c.include_sysop = "yes";
         c.pause_at_end = "Yes";
       }),
       {"tallymon.cfg:4: the SysOp answer yes is neither y nor n, and only y or Y is yes: the run "
        "would take it as no (write y or n)",
        "tallymon.cfg:5: the pause answer Yes is neither y nor n, and only y or Y is yes: the run "
        "would take it as no (write y or n)"}},
      {"yes/no answers true and no",
       config([](ConfigLines& c) {
         // "no" is reported although the run would take it as no anyway, because the check accepts
         // single letters only.
         c.include_sysop = "true";
         c.pause_at_end = "no";
       }),
       {"tallymon.cfg:4: the SysOp answer true is neither y nor n, and only y or Y is yes: the run "
        "would take it as no (write y or n)",
        "tallymon.cfg:5: the pause answer no is neither y nor n, and only y or Y is yes: the run "
        "would take it as no (write y or n)"}},
      {"yes/no answers Y and N",
       config([](ConfigLines& c) {
         // Capitals are accepted for both answers, N as well as Y.
         c.include_sysop = "Y";
         c.pause_at_end = "N";
       }),
       {}},
      {"a DOS path without a drive map",
       config([](ConfigLines& c) { c.users_dir = "C:\\BBS\\DATA"; }),
       {"tallymon.cfg:2: C:\\BBS\\DATA: drive C: is not mapped (set TALLY_DRIVES, see "
        "tallymon(1)) (the run stops with 64 \"Bad file name\")"}},
      {"a drive the map leaves out",
       config([](ConfigLines& c) { c.output_base = "D:\\AVG"; }),
       {"tallymon.cfg:3: D:\\AVG: drive D: is not mapped (add it to TALLY_DRIVES, see "
        "tallymon(1)) (the run stops with 68 \"Device unavailable\")"},
       false,
       "C=/nonexistent"},
      {"a name the rules refuse",
       config([](ConfigLines& c) {
         // The literal is split because a hex escape takes in all the hex digits that follow it:
         // written together, \x9F and the letter e would be read as one escape too large for a
         // char. The finding names 0xC3, the first byte that is not ASCII.
         c.output_base =
             "Gr\xC3\xB6\xC3\x9F"
             "e";
       }),
       {"tallymon.cfg:3: \"Gr\xC3\xB6\xC3\x9F"
        "e\": a name may hold only printable ASCII "
        "characters, without \" + , : ; < = > [ ] | * ? (found byte 0xC3) (the run stops with 64 "
        "\"Bad file name\")"}},
      {"no user file",
       [](const TempDir& d) { std::remove(d.file("USERS.DAT").c_str()); },
       {"tallymon.cfg:2: .: {dir}/users.dat: No such file or directory (the run stops with 53 "
        "\"File not found\")"}},
      {"the user file a pipe",
       [](const TempDir& d) {
         // With USERS.DAT gone, the lower-case entry is the one found, as the path in the finding
         // shows. The pipe has no writer, so an ordinary blocking open for reading would hang the
         // test; the check has to report the file type without waiting.
         std::remove(d.file("USERS.DAT").c_str());
         ASSERT_EQ(::mkfifo(d.file("users.dat").c_str(), 0644), 0);
       },
       {"tallymon.cfg:2: .: {dir}/users.dat: not a regular file (the run stops with 75 \"Path/File "
        "access error\")"}},
      {"the user file a directory",
       [](const TempDir& d) {
         // A directory under the user file's name must give the same finding as a pipe.
         std::remove(d.file("USERS.DAT").c_str());
         testing::make_directory(d.file("users.dat"));
       },
       {"tallymon.cfg:2: .: {dir}/users.dat: not a regular file (the run stops with 75 \"Path/File "
        "access error\")"}},
      {"a user file of part of a record",
       [](const TempDir& d) {
         // The expected size follows from the record length: 4,711 is 3 x 1,567 = 4,701 plus the
         // ten digits added here. The two users thus take up three records in the file.
         User sysop;
         sysop.name = "Sysop";
         write_file(d.file("USERS.DAT"), user_file({sysop, sysop}) + "0123456789");
       },
       {"tallymon.cfg:2: .: {dir}/USERS.DAT is 4,711 bytes, not a whole number of 1,567-byte "
        "records"}},
      {"no user counted",
       write_board_counting_no_user,
       {"tallymon.cfg:2: .: no user was counted (the run stops with 6 \"Overflow\")"}},
      {"no bulletin directory",
       config([](ConfigLines& c) { c.output_base = "gone/avg"; }),
       {"tallymon.cfg:3: gone/avg: {dir}/gone: No such file or directory (the run stops with 76 "
        "\"Path not found\")"}},
      {"a bulletin directory that may not be written",
       [](const TempDir&) {},
       {"tallymon.cfg:3: out: {dir}: Permission denied..."},
       true},
      // The check opens no bulletin, so a pipe's reader never sees an end of file from it, and
      // whether one waits is not known: only the run can tell.
      {"a bulletin that is a pipe without a reader",
       [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("out.ans").c_str(), 0644), 0); },
       {}},
      {"a bulletin that is a socket, which the run cannot open",
       [](const TempDir& d) { bind_socket(d.file("out.ans")); },
       {"tallymon.cfg:3: out: {dir}/out.ans: No such device or address (the run stops with 68 "
        "\"Device unavailable\")"}},
      // Line 3 naming a directory would make hidden ".ans" and ".asc" files in it: the run
      // stops before it opens a bulletin, so no finding about the bulletins' files follows.
      {"a bulletin name ending in a slash",
       config([](ConfigLines& c) { c.output_base = "./"; }),
       {"tallymon.cfg:3: \"./\": names a directory, not a bulletin (add a name, such as "
        "./average) (the run stops with 64 \"Bad file name\")"}},
      {"a bulletin name ending in a backslash, in a directory that may not be written",
       config([](ConfigLines& c) { c.output_base = ".\\"; }),
       {"tallymon.cfg:3: \".\\\": names a directory, not a bulletin (add a name, such as "
        ".\\average) (the run stops with 64 \"Bad file name\")"},
       true},
      {"an empty bulletin name",
       config([](ConfigLines& c) { c.output_base = ""; }),
       {"tallymon.cfg:3: \"\": names a directory, not a bulletin (add a name, such as average) "
        "(the run stops with 64 \"Bad file name\")"}},
      {"a mapped drive alone as the bulletin name",
       config([](ConfigLines& c) { c.output_base = "c:"; }),
       {"tallymon.cfg:3: \"c:\": names a directory, not a bulletin (add a name, such as "
        "c:average) (the run stops with 64 \"Bad file name\")"},
       false,
       "C=/nonexistent"},
      {"no tallymon.cfg",
       [](const TempDir& d) { std::remove(d.file("tallymon.cfg").c_str()); },
       {"tallymon.cfg: {dir}/tallymon.cfg: No such file or directory (run tallymon in the "
        "board's directory, where tallyset wrote tallymon.cfg) (the run stops with 53 \"File not "
        "found\")"}},
  };
  // Each row gets a directory, scripted file system and channel table of its own, so nothing
  // carries over from one row to the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    write_file(dir.file("tallymon.cfg"), config_text(ConfigLines{}));
    User sysop;
    sysop.name = "Sysop";
    User caller;
    caller.name = "Caller";
    write_file(dir.file("USERS.DAT"), user_file({sysop, caller}));
    row.arrange(dir);
    // Listed after `arrange` and compared again after the check. Only names are compared, so this
    // catches files made, removed or renamed, not changed contents.
    const std::vector<std::string> names_before = testing::list_names(dir.path());

    // The real files, but with directories no file may be made in.
    testing::ScriptedFileSystem read_only;
    // Scripting the refusal instead of changing the directory's mode gives the same result when
    // the tests run as root, whom directory modes do not stop. `read_only` is declared before
    // `files`, so it is destroyed after it.
    read_only.fail(testing::FsCall::may_create_in, EACCES, 1, 1000);
    read_only.fail(testing::FsCall::create_temporary, EACCES, 1, 1000);
    ChannelTable files(row.read_only_directories ? read_only.files() : testing::real_files());
    // The map has to be in place before the check runs. It decides which error a DOS path gets:
    // with no map, C: stops the run with 64, while with only C mapped, D: stops it with 68.
    if (!row.drives.empty()) {
      std::string problem;
      ASSERT_TRUE(parse_drive_map(row.drives, files.drives, problem)) << problem;
    }
    CheckReport report;
    {
      // The configuration names its paths relative to the board, such as "." and "out". The inner
      // block ends this scope straight after the check, while `report` lives on outside it.
      ScopedCurrentDir here(dir.path());
      report = check_configuration(files, "12-24-2026");
    }
    // This must be a fatal assertion: the loop below indexes both lists by the same number, which
    // would run past the end of a shorter report.
    ASSERT_EQ(report.findings.size(), row.findings.size())
        << ::testing::PrintToString(report.findings);
    for (std::size_t i = 0; i < row.findings.size(); ++i) {
      const std::string expected = with_dir(row.findings[i], dir.path());
      // Dropping the three dots leaves the start to compare. The row for the unwritable directory
      // uses this to pin the path and "Permission denied" but not the words after them.
      if (expected.ends_with("...")) {
        EXPECT_TRUE(report.findings[i].starts_with(expected.substr(0, expected.size() - 3)))
            << report.findings[i];
      } else {
        EXPECT_EQ(report.findings[i], expected);
      }
    }
    // The status says only whether there were findings: it is 1 for one finding and 1 for five.
    EXPECT_EQ(check_exit_status(report), row.findings.empty() ? 0 : 1);
    EXPECT_FALSE(any_channel_open(files));
    // Nothing is made, changed or removed.
    EXPECT_EQ(testing::list_names(dir.path()), names_before);
  }
}

// A bulletin that is another user's symbolic link in a sticky directory anyone may write: the
// replacement would not follow it, and neither does the check. Needs root, to own the link to
// another user.
TEST(ConfigCheck, FindsALinkTheReplacementWouldNotFollow) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link to another user";
  TempDir dir;
  write_sysop_only_board(dir,
                         ConfigLines{"My BBS", ".", "shared/avg", "y", "y", "4, 14, 15, 7, 11, 1"});
  testing::make_directory(dir.file("shared"));
  // The mode is set by a separate chmod, which the umask does not cut down as it does the mode
  // given when a directory is made.
  ASSERT_EQ(::chmod(dir.file("shared").c_str(), 01777), 0);
  // The link's target exists, so the finding cannot come from a dangling link.
  write_file(dir.file("elsewhere.ans"), "old");
  ASSERT_EQ(::symlink(dir.file("elsewhere.ans").c_str(), dir.file("shared/avg.ans").c_str()), 0);
  // lchown changes the link itself, where chown would follow it and change elsewhere.ans. The
  // link's owner now differs both from root, who runs the check, and from the owner of the
  // directory, which root made.
  ASSERT_EQ(::lchown(dir.file("shared/avg.ans").c_str(), 65534, 65534), 0);

  ChannelTable files(testing::real_files());
  CheckReport report;
  {
    ScopedCurrentDir here(dir.path());
    report = check_configuration(files, "12-24-2026");
  }
  ASSERT_EQ(report.findings.size(), 1u) << ::testing::PrintToString(report.findings);
  // Only the start and the end of the finding are compared; the system's own reason between them
  // is left open.
  EXPECT_TRUE(report.findings[0].starts_with("tallymon.cfg:3: shared/avg: " + dir.path() +
                                             "/shared/avg.ans: "))
      << report.findings[0];
  EXPECT_TRUE(report.findings[0].ends_with(" (the run stops with 75 \"Path/File access error\")"))
      << report.findings[0];
  // The old text shows that the check did not write through the link.
  EXPECT_EQ(testing::read_file(dir.file("elsewhere.ans")), "old");
}

// A failure where the check does not expect one, the user file's close (a network file
// system's late EIO), is a finding like any other: the check never ends the program.
TEST(ConfigCheck, AFailedCloseIsAFinding) {
  TempDir dir;
  write_sysop_only_board(dir);
  testing::ScriptedFileSystem fs;
  // The failure hits the second close, so this relies on the check closing tallymon.cfg before it
  // closes the user file.
  fs.fail(testing::FsCall::close, EIO, 2);  // tallymon.cfg's close, then the user file's
  ChannelTable files(fs);
  CheckReport report;
  {
    ScopedCurrentDir here(dir.path());
    report = check_configuration(files, "12-24-2026");
  }
  // Comparing the whole list also proves that the failed close brings no further finding after it.
  // EIO is reported as the run's error 57.
  EXPECT_EQ(report.findings, std::vector<std::string>{
                                 "tallymon.cfg:2: " + shown_config_value(ConfigLines{}.users_dir) +
                                 ": " + dir.path() +
                                 "/USERS.DAT: Input/output error (the run stops with 57 "
                                 "\"Device I/O error\")"});
  // The channel must count as closed even though closing it failed.
  EXPECT_FALSE(any_channel_open(files));
}

// The first two values of each report are its findings and the number of users counted. The number
// is grouped by thousands, and both nouns take the singular for one.
TEST(ConfigCheck, SummaryCountsTheUsersOrTheFindings) {
  EXPECT_EQ(check_summary({{}, 1234, {}}), "tallymon.cfg is fine: 1,234 users would be counted");
  EXPECT_EQ(check_summary({{}, 1, {}}), "tallymon.cfg is fine: 1 user would be counted");
  EXPECT_EQ(check_summary({{"a", "b"}, 7, {}}),
            "tallymon.cfg: 2 findings; 7 users would be counted");
  // A count of -1 means there is no number of users to give, so that half of the sentence is
  // dropped.
  EXPECT_EQ(check_summary({{"a"}, -1, {}}), "tallymon.cfg: 1 finding");
}

}  // namespace
}  // namespace tally
