// The file layer on Windows with real files: drive letters and the current directory of each
// drive, files held by another handle, read-only files, and the hidden temporary file of an
// output channel.

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "shared/file_channels.h"
#include "shared/file_names.h"
#include "shared/files.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "support/error_of.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::error_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Mode = ChannelMode;

std::wstring wide(const std::string& text) {
  return std::filesystem::path(text).wstring();
}

class WindowsFiles : public ::testing::Test {
 protected:
  void write_text(int number, const std::string& text) { write_channel_bytes(files, number, text); }

  TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  ChannelTable files{testing::real_files()};
};

TEST_F(WindowsFiles, NamesWithTheCurrentDriveAndWithout) {
  testing::make_directory(dir.file("BBS"));
  write_file(dir.file("BBS/USERS.DAT"), std::string(1567, 'u'));
  const std::string drive = dir.path().substr(0, 2);  // "C:" under wine
  const std::string rest = dir.path().substr(2);      // "\users\...\tally-test-..."
  struct Row {
    const char* what;
    std::string name;
  };
  const std::vector<Row> rows = {
      {"relative, other case", "bbs\\users.dat"},
      {"full name, lower-case drive",
       std::string(1, static_cast<char>(drive[0] | 0x20)) + ":" + rest + "\\BBS\\USERS.DAT"},
      {"root of the current drive, slashes", rest + "/bbs/users.dat"},
      {"drive and relative name", drive + "BBS\\.\\..\\BBS\\USERS.DAT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what + (": " + row.name));
    EXPECT_EQ(error_of([&] { open_file_channel(files, row.name, 1, 1567, Mode::record_access); }),
              0);
    std::uint8_t area[1567];
    read_records(files, 1, 1, 1, area);
    EXPECT_EQ(area[1566], 'u');
    close_file_channels(files, {1});
  }
}

// "D:BBS" is relative to the current directory of D:, which Windows keeps for every drive. The
// drive Z: that wine maps to the root of the host is the other drive here.
TEST_F(WindowsFiles, DriveRelativeNameUsesThatDrivesDirectory) {
  if (!std::filesystem::exists("Z:\\tmp")) GTEST_SKIP() << "no drive Z: with a \\tmp";
  const std::string other = "Z:\\tmp\\" + std::filesystem::path(dir.path()).filename().string();
  std::filesystem::create_directory(other);
  ASSERT_TRUE(SetEnvironmentVariableW(L"=Z:", wide(other).c_str()));
  open_file_channel(files, "z:bull.ans", 1, kNoRecordLength, Mode::sequential_output);
  write_text(1, "on Z:");
  close_file_channels(files, {1});
  SetEnvironmentVariableW(L"=Z:", nullptr);
  EXPECT_EQ(read_file(other + "\\bull.ans"), "on Z:");
  EXPECT_EQ(read_file(dir.file("bull.ans")), "<missing>");
  std::error_code ignored;
  std::filesystem::remove_all(other, ignored);
}

TEST_F(WindowsFiles, MissingDriveIsDeviceUnavailable) {
  char missing = 0;
  for (char letter = 'Y'; letter >= 'D' && missing == 0; --letter) {
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) missing = letter;
  }
  ASSERT_NE(missing, 0);
  for (const std::string& name :
       {std::string(1, missing) + ":x.cfg", std::string(1, missing) + ":\\bbs\\x.cfg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of([&] {
                open_file_channel(files, name, 1, kNoRecordLength, Mode::sequential_input);
              }),
              error::device_unavailable);
    EXPECT_EQ(find_channel(files, 1), nullptr);
  }
}

// A device name is refused before Windows is asked (which would open the device, or fail with
// codes that tell nothing): 68 for every mode, the line for standard error naming the
// component, and nothing made.
TEST_F(WindowsFiles, DeviceNamesAreDeviceUnavailable) {
  testing::make_directory(dir.file("out"));
  const std::vector<std::pair<std::string, std::string>> names = {
      {"nul.txt", "nul.txt"}, {"out\\con.x", "con.x"},  {"\\\\.\\NUL", "NUL"},  {"AUX", "AUX"},
      {"COM1", "COM1"},       {"lpt1.ans", "lpt1.ans"}, {"CONOUT$", "CONOUT$"},
  };
  for (const auto& [name, component] : names) {
    for (const Mode mode : {Mode::sequential_input, Mode::sequential_output, Mode::record_access}) {
      SCOPED_TRACE(name);
      const auto failure =
          testing::failure_of([&] { open_file_channel(files, name, 1, kNoRecordLength, mode); });
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(failure->number(), error::device_unavailable);
      EXPECT_EQ(failure->cause().reason, "\"" + component + "\" is a Windows device name");
      EXPECT_EQ(find_channel(files, 1), nullptr);
    }
  }
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"out"});
  EXPECT_TRUE(testing::list_names(dir.file("out")).empty());
}

TEST_F(WindowsFiles, ReadOnlyTargetIsAPathFileAccessError) {
  write_file(dir.file("bull.ans"), "old");
  ASSERT_TRUE(SetFileAttributesW(wide(dir.file("bull.ans")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(error_of([&] {
              open_file_channel(files, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
            }),
            error::path_file_access_error);
  SetFileAttributesW(wide(dir.file("bull.ans")).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_file(dir.file("bull.ans")), "old");
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"bull.ans"});
}

std::string lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// Each failure names, for standard error, the file as the file system was asked for it (the
// name given, for a drive that is not there) and the errno that Windows' error maps to.
TEST_F(WindowsFiles, FailuresNameTheFileAndTheErrno) {
  char missing = 0;
  for (char letter = 'Y'; letter >= 'D' && missing == 0; --letter) {
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) missing = letter;
  }
  ASSERT_NE(missing, 0);
  write_file(dir.file("bull.ans"), "old");
  ASSERT_TRUE(SetFileAttributesW(wide(dir.file("bull.ans")).c_str(), FILE_ATTRIBUTE_READONLY));
  struct Row {
    const char* what;
    std::string name;
    Mode mode;
    int error;
    std::string path;  // in the DOS form, lower case
    int errno_value;
  };
  const std::string on_missing_drive = std::string(1, missing) + ":\\bbs\\x.cfg";
  const std::vector<Row> rows = {
      {"missing user file", "users.dat", Mode::sequential_input, error::file_not_found,
       lower(dos_form(dir.file("users.dat"))), ENOENT},
      {"read-only target", "bull.ans", Mode::sequential_output, error::path_file_access_error,
       lower(dos_form(dir.file("bull.ans"))), EACCES},
      {"missing drive", on_missing_drive, Mode::sequential_input, error::device_unavailable,
       lower(on_missing_drive), ENODEV},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto failure = testing::failure_of(
        [&] { open_file_channel(files, row.name, 1, kNoRecordLength, row.mode); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number(), row.error);
    EXPECT_EQ(lower(dos_form(failure->cause().path)), row.path);
    EXPECT_EQ(failure->cause().errno_value, row.errno_value);
  }
  SetFileAttributesW(wide(dir.file("bull.ans")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The line for standard error names the file as Windows spells it, with the errno's text.
TEST_F(WindowsFiles, ErrorLineNamesTheFileInTheDosForm) {
  Program program("TALLYMON", testing::real_files());
  const ProgramOutcome outcome = run_program(program, [](Program& p) {
    open_file_channel(p.files, "users.dat", 1, kNoRecordLength, Mode::sequential_input);
  });
  EXPECT_EQ(exit_status(outcome), error::file_not_found);
  EXPECT_EQ(lower(outcome.error_cause),
            lower("tallymon: " + dos_form(dir.file("users.dat")) + ": No such file or directory"));
}

// Another program's handle without write sharing refuses the opening; one without delete
// sharing refuses the replacement at the close. Either is waited for briefly, then 70, and the
// old file stays as it was.
TEST_F(WindowsFiles, TargetHeldByAnotherHandleIsPermissionDenied) {
  write_file(dir.file("bull.ans"), "old");
  const std::wstring target = wide(dir.file("bull.ans"));
  HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error_of([&] {
              open_file_channel(files, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
            }),
            error::permission_denied);
  CloseHandle(held);

  held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  open_file_channel(files, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
  write_text(1, "new");
  const auto failure = testing::failure_of([&] { close_file_channels(files, {1}); });
  CloseHandle(held);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->number(), error::permission_denied);
  EXPECT_EQ(dos_form(failure->cause().path), dos_form(dir.file("bull.ans")));
  EXPECT_EQ(failure->cause().errno_value, EBUSY);
  EXPECT_EQ(read_file(dir.file("bull.ans")), "old");
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"bull.ans"});
}

TEST_F(WindowsFiles, TemporaryFileIsHiddenUntilItReplacesTheTarget) {
  write_file(dir.file("bull.ans"), "old");
  open_file_channel(files, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
  write_text(1, "new bulletin");
  const std::vector<std::string> names = testing::list_names(dir.path());
  ASSERT_EQ(names.size(), 2u);
  const DWORD temp = GetFileAttributesW(wide(dir.file(names[0])).c_str());
  EXPECT_NE(temp & FILE_ATTRIBUTE_HIDDEN, 0u) << names[0];
  close_file_channels(files, {1});
  EXPECT_EQ(read_file(dir.file("bull.ans")), "new bulletin");
  const DWORD target = GetFileAttributesW(wide(dir.file("bull.ans")).c_str());
  EXPECT_EQ(target & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"bull.ans"});
}

// The creation time of `path`, as 100-nanosecond units.
ULONGLONG creation_time(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<ULONGLONG>(data.ftCreationTime.dwHighDateTime) << 32) |
         data.ftCreationTime.dwLowDateTime;
}

// Gives `path` the creation time `when`; false when the file system keeps none that is set
// (wine on a Linux file system reports a time of its own).
bool set_creation_time(const std::string& path, ULONGLONG when) {
  const HANDLE file = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const FILETIME time{static_cast<DWORD>(when & 0xFFFFFFFFu), static_cast<DWORD>(when >> 32)};
  const bool set = SetFileTime(file, &time, nullptr, nullptr) != 0;
  CloseHandle(file);
  return set && creation_time(path) == when;
}

constexpr ULONGLONG kOldCreationTime = 0x01C0000012345678ull;  // in 1999

// A replaced bulletin keeps the old one's attributes (system, hidden, not indexed; the archive
// attribute is set, its contents being new), and a new one has only the archive attribute
// (the temporary file's hidden one gone). Nothing is left beside it.
TEST_F(WindowsFiles, ReplacedBulletinKeepsTheOldAttributes) {
  write_file(dir.file("bull.ans"), "old");
  const std::wstring target = wide(dir.file("bull.ans"));
  const DWORD kept =
      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), kept));
  const DWORD stored = GetFileAttributesW(target.c_str()) & kept;  // what this file system keeps
  if (stored == 0) GTEST_SKIP() << "this file system keeps none of these attributes";
  open_file_channel(files, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
  write_text(1, "new");
  close_file_channels(files, {1});
  EXPECT_EQ(read_file(dir.file("bull.ans")), "new");
  EXPECT_EQ(GetFileAttributesW(target.c_str()), stored | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"bull.ans"});

  open_file_channel(files, "fresh.ans", 1, kNoRecordLength, Mode::sequential_output);
  write_text(1, "first");
  close_file_channels(files, {1});
  EXPECT_EQ(GetFileAttributesW(wide(dir.file("fresh.ans")).c_str()), FILE_ATTRIBUTE_ARCHIVE);
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A replaced bulletin keeps the old one's creation time, where the file system keeps one.
TEST_F(WindowsFiles, ReplacedBulletinKeepsTheOldCreationTime) {
  write_file(dir.file("bull.ans"), "old");
  if (!set_creation_time(dir.file("bull.ans"), kOldCreationTime))
    GTEST_SKIP() << "this file system keeps no creation time that is set";
  open_file_channel(files, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
  write_text(1, "new");
  close_file_channels(files, {1});
  EXPECT_EQ(read_file(dir.file("bull.ans")), "new");
  EXPECT_EQ(creation_time(dir.file("bull.ans")), kOldCreationTime);
}

// A bulletin replaced through a name spelled otherwise than the file keeps the name its
// directory holds, as a file found whatever the case of its letters is; a new one takes the
// name as given. Nothing is left beside it.
TEST_F(WindowsFiles, ReplacedBulletinKeepsTheStoredSpelling) {
  struct Row {
    const char* stored;  // the existing file in out\, or "" for none
    const char* given;   // the name the bulletin is written through
    const char* kept;    // the one name in out\ afterwards
  };
  const Row rows[] = {
      {"AVG.ANS", "out\\avg.ans", "AVG.ANS"},
      {"AVG.ANS", "OUT\\Avg.Ans", "AVG.ANS"},
      {"AVG.ANS", "out/AVG.ANS", "AVG.ANS"},
      {"avg.ans", "out\\AVG.ANS", "avg.ans"},
      {"Average.Asc", "out\\AVERAGE.asc", "Average.Asc"},
      {"", "out\\avg.ans", "avg.ans"},
      {"", "out\\AVG.ANS", "AVG.ANS"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.stored) + " through " + row.given);
    std::filesystem::remove_all(dir.file("out"));
    testing::make_directory(dir.file("out"));
    if (*row.stored != '\0') write_file(dir.file(std::string("out/") + row.stored), "old");
    open_file_channel(files, row.given, 1, kNoRecordLength, Mode::sequential_output);
    write_text(1, "new");
    close_file_channels(files, {1});
    EXPECT_EQ(testing::list_names(dir.file("out")), std::vector<std::string>{row.kept});
    EXPECT_EQ(read_file(dir.file(std::string("out/") + row.kept)), "new");
  }
}

// A user file that is a directory is refused as no regular file, the reason in words, as a
// pipe or a device would be; nothing is opened or made.
TEST_F(WindowsFiles, DirectoryAsUserFileIsNotARegularFile) {
  testing::make_directory(dir.file("USERS.DAT"));
  for (const Mode mode : {Mode::record_access, Mode::sequential_input}) {
    const auto failure =
        testing::failure_of([&] { open_file_channel(files, "users.dat", 1, 1567, mode); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number(), error::path_file_access_error);
    EXPECT_EQ(failure->cause().reason, "not a regular file");
    EXPECT_EQ(find_channel(files, 1), nullptr);
  }
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"USERS.DAT"});
}

// The user file is only read: a read-only one that the board holds open with read sharing
// only is read all the same, and a missing one is 53 with nothing made.
TEST_F(WindowsFiles, UserFileIsOnlyRead) {
  write_file(dir.file("USERS.DAT"), std::string(1567, 'u'));
  const std::wstring users = wide(dir.file("USERS.DAT"));
  ASSERT_TRUE(SetFileAttributesW(users.c_str(), FILE_ATTRIBUTE_READONLY));
  const HANDLE held = CreateFileW(users.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  open_file_channel(files, "users.dat", 1, 1567, Mode::record_access);
  std::uint8_t area[1567];
  read_records(files, 1, 1, 1, area);
  EXPECT_EQ(area[0], 'u');
  close_file_channels(files, {1});
  CloseHandle(held);
  SetFileAttributesW(users.c_str(), FILE_ATTRIBUTE_NORMAL);

  EXPECT_EQ(
      error_of([&] { open_file_channel(files, "missing.dat", 1, 1567, Mode::record_access); }),
      error::file_not_found);
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"USERS.DAT"});
}

// A temporary file that a killed run left behind goes at the next opening of its target once
// that run's process is gone; one of a process that still runs (this one's) stays.
TEST_F(WindowsFiles, StaleTemporaryFileOfAnEndedProcessIsRemoved) {
  write_file(dir.file("bull.ans"), "old");
  // Process ids on Windows are small multiples of four; this one names no process.
  const std::string stale = ".bull.ans.67108860.0123456789ab.tmp";
  const std::string running =
      ".bull.ans." + std::to_string(GetCurrentProcessId()) + ".0123456789ab.tmp";
  write_file(dir.file(stale), "left behind");
  write_file(dir.file(running), "still running");
  open_file_channel(files, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
  write_text(1, "new");
  close_file_channels(files, {1});
  EXPECT_EQ(read_file(dir.file("bull.ans")), "new");
  EXPECT_EQ(testing::list_names(dir.path()), (std::vector<std::string>{running, "bull.ans"}));
}

// The discarding close of an error or break end removes the hidden temporary file.
TEST_F(WindowsFiles, DiscardedOutputLeavesNoTemporaryFile) {
  write_file(dir.file("bull.ans"), "old");
  open_file_channel(files, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
  write_text(1, "new");
  close_all_channels(files, CloseMode::discard);
  EXPECT_EQ(read_file(dir.file("bull.ans")), "old");
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"bull.ans"});
}

// What the console's event handler does when Ctrl-Break or a closed window ends the process
// (wine sends no console events, so the call is made here): the named temporary file goes even
// while its handle is open, and though the file layer's own removal then fails.
TEST_F(WindowsFiles, PendingTemporaryFilesAreRemovedForAnEndByAConsoleEvent) {
  write_file(dir.file("bull.ans"), "old");
  testing::ScriptedFileSystem fs;
  ChannelTable scripted{fs};
  open_file_channel(scripted, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
  write_channel_bytes(scripted, 1, "x");
  ASSERT_EQ(testing::list_names(dir.path()).size(), 2u);
  remove_pending_temporary_files();
  fs.fail(testing::FsCall::remove_in, EIO);
  close_all_channels(scripted, CloseMode::discard);
  EXPECT_EQ(read_file(dir.file("bull.ans")), "old");
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"bull.ans"});
}

// A bulletin on a drive that does not exist: the check's probe of the output file meets the
// same error as the run's opening, told with the name as the SysOp gave it.
TEST(WindowsDrives, TheProbeOfAnOutputMeetsAMissingDriveAsTheOpeningDoes) {
  char missing = 0;
  for (char drive = 'Y'; drive >= 'D' && missing == 0; --drive) {
    const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) missing = drive;
  }
  if (missing == 0) GTEST_SKIP() << "every drive letter from D to Y exists here";
  for (const std::string& name :
       {std::string(1, missing) + ":\\AVG.ANS", std::string(1, missing) + ":AVG.ANS"}) {
    SCOPED_TRACE(name);
    ChannelTable files{testing::real_files()};
    const auto opened = testing::failure_of(
        [&] { open_file_channel(files, name, 1, kNoRecordLength, Mode::sequential_output); });
    const auto probed = testing::failure_of([&] { probe_output_file(files, name); });
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(opened->cause().path, name);
    EXPECT_EQ(probed->number(), opened->number());
    EXPECT_EQ(probed->cause().path, opened->cause().path);
  }
}

}  // namespace
}  // namespace tally
