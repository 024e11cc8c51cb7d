#include "shared/file_channels.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shared/runtime_errors.h"
#include "support/error_of.h"
#include "support/open_watch.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::error_of;

using testing::file_mode;
using testing::list_names;
using testing::make_directory;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::size_t kUserRecord = 1567;

std::string pattern_bytes(std::size_t size, int salt = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i + salt) % 26);
  return bytes;
}

class FileChannels : public ::testing::Test {
 protected:
  std::string read_all(int number) {
    std::string text;
    for (int c = read_channel_byte(files, number); c != kEndOfFile;
         c = read_channel_byte(files, number))
      text += static_cast<char>(c);
    return text;
  }
  void write_all(int number, const std::string& bytes) {
    write_channel_bytes(files, number, bytes);
  }
  std::string read_one_record(int number, std::int32_t record) {
    std::string area(kUserRecord, '\xEE');
    read_records(files, number, record, 1, reinterpret_cast<std::uint8_t*>(area.data()));
    return area;
  }

  TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  ChannelTable files{testing::real_files()};
};

TEST_F(FileChannels, SequentialInputDeliversTheTextUpToCtrlZ) {
  struct Row {
    const char* what;
    std::string content;
    std::string text;
  };
  const std::string long_text = pattern_bytes(1300);
  const std::vector<Row> rows = {
      {"empty file", "", ""},
      {"plain text", "BBS\r\nC:\\BBS\r\n", "BBS\r\nC:\\BBS\r\n"},
      {"ctrl-z ends the text",
       std::string("AB\x1A"
                   "CD",
                   5),
       "AB"},
      {"ctrl-z first",
       std::string("\x1A"
                   "AB",
                   3),
       ""},
      {"more than two buffers", long_text, long_text},
      {"ctrl-z in the second buffer", pattern_bytes(600) + "\x1A" + "tail", pattern_bytes(600)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir.file("in.txt"), row.content);
    open_file_channel(files, "in.txt", 1, kNoRecordLength, ChannelMode::sequential_input);
    EXPECT_EQ(read_all(1), row.text);
    // Once at the end, every later read is at the end too.
    EXPECT_EQ(read_channel_byte(files, 1), kEndOfFile);
    close_file_channels(files, {1});
  }
}

TEST_F(FileChannels, UnreadDeliversTheSameByteAgain) {
  const std::string content = pattern_bytes(520);
  write_file(dir.file("in.txt"), content);
  open_file_channel(files, "in.txt", 1, kNoRecordLength, ChannelMode::sequential_input);
  EXPECT_EQ(read_channel_byte(files, 1), 'a');
  unread_channel_byte(files, 1);
  EXPECT_EQ(read_channel_byte(files, 1), 'a');
  for (int i = 1; i < 512; ++i) read_channel_byte(files, 1);
  // The last byte of the first buffer, and the first of the second.
  EXPECT_EQ(read_channel_byte(files, 1), content[512]);
  unread_channel_byte(files, 1);
  EXPECT_EQ(read_channel_byte(files, 1), content[512]);
  EXPECT_EQ(read_all(1), content.substr(513));
}

TEST_F(FileChannels, SequentialOutputReplacesTheFileWhole) {
  struct Row {
    const char* what;
    const char* before;  // nullptr: no file yet
    std::string written;
  };
  const std::vector<Row> rows = {
      {"new file", nullptr, "%CL\r\n|09Hello\r\n"},
      {"nothing written over 1000 bytes", "", ""},
      {"10 bytes over 1000", "", "0123456789"},
      {"exactly one buffer", "", pattern_bytes(512)},
      {"one byte more than a buffer", "", pattern_bytes(513)},
      {"several buffers", "", pattern_bytes(1600, 3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string target = dir.file("out.ans");
    ::unlink(target.c_str());
    if (row.before != nullptr) write_file(target, pattern_bytes(1000, 7));
    open_file_channel(files, "out.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
    write_all(1, row.written);
    close_file_channels(files, {1});
    EXPECT_EQ(read_file(target), row.written);
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"out.ans"});
  }
}

TEST_F(FileChannels, OldContentsStayUntilTheClose) {
  const std::string target = dir.file("out.asc");
  write_file(target, "old bulletin");
  open_file_channel(files, "out.asc", 1, kNoRecordLength, ChannelMode::sequential_output);
  write_all(1, pattern_bytes(1500));  // two buffers have been written out
  EXPECT_EQ(read_file(target), "old bulletin");
  close_all_channels(files);
  EXPECT_EQ(read_file(target), pattern_bytes(1500));
}

TEST_F(FileChannels, ReplacedFileKeepsItsPermissionBits) {
  const std::string target = dir.file("out.ans");
  write_file(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  open_file_channel(files, "out.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  write_all(1, "new");
  close_all_channels(files);
  EXPECT_EQ(file_mode(target), 0640u);

  const mode_t mask = ::umask(022);
  open_file_channel(files, "fresh.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  close_all_channels(files);
  ::umask(mask);
  EXPECT_EQ(file_mode(dir.file("fresh.ans")), 0644u);
}

TEST_F(FileChannels, SymbolicLinkTargetIsReplacedWhereItPoints) {
  make_directory(dir.file("real"));
  write_file(dir.file("real/bull.ans"), "old");
  ASSERT_EQ(::symlink("real/bull.ans", dir.file("link.ans").c_str()), 0);
  open_file_channel(files, "link.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  write_all(1, "new");
  close_all_channels(files);
  EXPECT_EQ(read_file(dir.file("real/bull.ans")), "new");
  struct stat st {};
  ASSERT_EQ(::lstat(dir.file("link.ans").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(list_names(dir.file("real")), std::vector<std::string>{"bull.ans"});
}

TEST_F(FileChannels, DeviceTargetIsWrittenInPlace) {
  open_file_channel(files, "/dev/null", 1, kNoRecordLength, ChannelMode::sequential_output);
  write_all(1, pattern_bytes(700));
  close_all_channels(files);
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FileChannels, RecordsPastTheEndReadAsZeroBytes) {
  const std::string one = pattern_bytes(kUserRecord, 1);
  const std::string two = pattern_bytes(kUserRecord, 2);
  const std::string zeros(kUserRecord, '\0');
  struct Row {
    const char* what;
    std::string content;
    std::int32_t record;
    std::string area;
  };
  const std::vector<Row> rows = {
      {"first record", one + two, 1, one},
      {"second record", one + two, 2, two},
      {"record just past the end", one + two, 3, zeros},
      {"record far past the end", one + two, 40, zeros},
      {"partial last record", one + two + one.substr(0, 100), 3,
       one.substr(0, 100) + std::string(kUserRecord - 100, '\0')},
      {"empty file", "", 1, zeros},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir.file("USERS.DAT"), row.content);
    open_file_channel(files, "USERS.DAT", 2, kUserRecord, ChannelMode::record_access);
    EXPECT_EQ(read_one_record(2, row.record), row.area);
    close_file_channels(files, {2});
    EXPECT_EQ(read_file(dir.file("USERS.DAT")), row.content);
  }
}

// A run of records read in one request holds exactly what reading them one by one gives, up
// to the end of the file and in the first record wholly past it (zero bytes), leaves the records
// after that one as they were, and leaves the channel at the end exactly when the last of those
// reads would.
TEST_F(FileChannels, RunOfRecordsReadsAsOneByOne) {
  const std::string three = pattern_bytes(3 * kUserRecord, 5);
  struct Row {
    const char* what;
    std::string content;
    std::int32_t first;
    int count;
  };
  const std::vector<Row> rows = {
      {"within the file", three, 1, 2},
      {"up to the end exactly", three, 2, 2},
      {"across the end", three, 2, 5},
      {"across a partial last record", three + three.substr(0, 700), 3, 4},
      {"wholly past the end", three, 9, 3},
      {"empty file", "", 1, 3},
      {"a run of one", three, 3, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir.file("USERS.DAT"), row.content);
    open_file_channel(files, "USERS.DAT", 2, kUserRecord, ChannelMode::record_access);
    std::string one_by_one;
    for (int i = 0; i < row.count; ++i) one_by_one += read_one_record(2, row.first + i);
    const bool at_end = find_channel(files, 2)->records().at_end;
    close_file_channels(files, {2});

    open_file_channel(files, "USERS.DAT", 2, kUserRecord, ChannelMode::record_access);
    std::string run(row.count * kUserRecord, '\xEE');
    EXPECT_EQ(
        read_records(files, 2, row.first, row.count, reinterpret_cast<std::uint8_t*>(run.data())),
        row.count);
    // The records that hold bytes of the file, and the first one after them.
    const std::size_t in_file =
        row.content.size() / kUserRecord + (row.content.size() % kUserRecord != 0);
    const std::size_t records_before = static_cast<std::size_t>(row.first - 1);
    const std::size_t filled = std::min<std::size_t>(
        row.count, in_file > records_before ? in_file - records_before + 1 : 1);
    EXPECT_EQ(run.substr(0, filled * kUserRecord), one_by_one.substr(0, filled * kUserRecord));
    EXPECT_EQ(run.substr(filled * kUserRecord),
              std::string((row.count - filled) * kUserRecord, '\xEE'));
    EXPECT_EQ(find_channel(files, 2)->records().at_end, at_end);
    close_file_channels(files, {2});
    EXPECT_EQ(read_file(dir.file("USERS.DAT")), row.content);
  }
}

// The checks of a single record read hold for a run; a run that would reach records whose
// position does not fit 32 bits stops before the first of them, whose own read raises the error.
TEST_F(FileChannels, RunOfRecordsChecks) {
  write_file(dir.file("USERS.DAT"), pattern_bytes(kUserRecord));
  write_file(dir.file("in.txt"), "text");
  open_file_channel(files, "USERS.DAT", 2, kUserRecord, ChannelMode::record_access);
  open_file_channel(files, "in.txt", 1, kNoRecordLength, ChannelMode::sequential_input);
  std::vector<std::uint8_t> area(10 * kUserRecord);
  struct Row {
    const char* what;
    int number;
    std::int32_t first;
    int error;
    int records;
  };
  const std::vector<Row> rows = {
      {"record 0, before the number is looked up", 9, 0, error::bad_record_number, 0},
      {"number not in use", 9, 1, error::bad_file_name_or_number, 0},
      {"channel not for records", 1, 1, error::bad_file_mode, 0},
      // Record 1370443 is the last whose position fits 32 bits.
      {"first position beyond 32 bits", 2, 1370444, error::bad_record_number, 0},
      {"run reaching beyond 32 bits", 2, 1370440, 0, 4},
      {"last record within 32 bits", 2, 1370443, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int records = 0;
    EXPECT_EQ(
        error_of([&] { records = read_records(files, row.number, row.first, 10, area.data()); }),
        row.error);
    EXPECT_EQ(records, row.records);
  }
}

// Each temporary name gets a fresh random part: the 48 bits used differ from call to call (two
// equal ones in a row have a chance of 2^-48).
TEST(RandomSalt, FreshOnEveryCall) {
  constexpr std::uint64_t kUsed = 0xFFFFFFFFFFFFull;
  std::uint64_t last = random_salt() & kUsed;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t next = random_salt() & kUsed;
    EXPECT_NE(next, last);
    last = next;
  }
}

TEST_F(FileChannels, MissingRecordFileIsNotFoundAndNotCreated) {
  EXPECT_EQ(error_of([&] {
              open_file_channel(files, "USERS.DAT", 2, kUserRecord, ChannelMode::record_access);
            }),
            error::file_not_found);
  EXPECT_EQ(find_channel(files, 2), nullptr);
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{});
}

// The record file is opened for reading only: a file this process may not write is read all the
// same, and is never changed.
TEST_F(FileChannels, RecordFileIsOnlyRead) {
  const std::string users = std::string(kUserRecord, 'u') + std::string(kUserRecord, 'v');
  write_file(dir.file("USERS.DAT"), users);
  ASSERT_EQ(::chmod(dir.file("USERS.DAT").c_str(), 0444), 0);
  open_file_channel(files, "USERS.DAT", 2, kUserRecord, ChannelMode::record_access);
  EXPECT_EQ(::fcntl(find_channel(files, 2)->handle, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(read_one_record(2, 2), std::string(kUserRecord, 'v'));
  close_all_channels(files);
  EXPECT_EQ(read_file(dir.file("USERS.DAT")), users);
}

TEST_F(FileChannels, RecordReadChecks) {
  write_file(dir.file("USERS.DAT"), pattern_bytes(kUserRecord));
  write_file(dir.file("in.txt"), "text");
  open_file_channel(files, "USERS.DAT", 2, kUserRecord, ChannelMode::record_access);
  open_file_channel(files, "in.txt", 1, kNoRecordLength, ChannelMode::sequential_input);
  std::vector<std::uint8_t> area(kUserRecord);
  struct Row {
    const char* what;
    int number;
    std::int32_t record;
    int error;
  };
  const std::vector<Row> rows = {
      {"record 0, before the number is looked up", 9, 0, error::bad_record_number},
      {"record -1", 9, -1, error::bad_record_number},
      {"number not in use", 9, 1, error::bad_file_name_or_number},
      {"number out of range", 256, 1, error::bad_file_name_or_number},
      {"channel not for records", 1, 1, error::bad_file_mode},
      // 1370443 * 1567 = 2147484181 is the first record position beyond 2^31 - 1.
      {"position beyond 32 bits", 2, 1370444, error::bad_record_number},
      {"last position within 32 bits", 2, 1370443, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(error_of([&] { read_records(files, row.number, row.record, 1, area.data()); }),
              row.error);
  }
}

TEST_F(FileChannels, ByteOperationsCheckNumberAndMode) {
  write_file(dir.file("in.txt"), "text");
  open_file_channel(files, "in.txt", 1, kNoRecordLength, ChannelMode::sequential_input);
  open_file_channel(files, "out.txt", 3, kNoRecordLength, ChannelMode::sequential_output);
  EXPECT_EQ(error_of([&] { read_channel_byte(files, 2); }), error::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { read_channel_byte(files, 3); }), error::bad_file_mode);
  EXPECT_EQ(error_of([&] { write_channel_bytes(files, 2, "x"); }), error::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { write_channel_bytes(files, 1, "x"); }), error::bad_file_mode);
}

TEST_F(FileChannels, OpeningChecksArgumentsInOrder) {
  write_file(dir.file("open.txt"), "x");
  open_file_channel(files, "open.txt", 7, kNoRecordLength, ChannelMode::sequential_input);
  struct Row {
    const char* what;
    std::string name;
    int number;
    int record_length;
    int error;
  };
  const std::vector<Row> rows = {
      {"empty name before a bad number", "", 0, 0, error::bad_file_name_or_number},
      {"bad name before a bad number", "a<b", 0, kNoRecordLength, error::bad_file_name},
      {"wildcard before a bad number", "*.dat", 0, kNoRecordLength, error::bad_file_name},
      {"device name after a bad number", "SCRN:out", 0, kNoRecordLength,
       error::bad_file_name_or_number},
      {"device name after a number in use", "LPT1:", 7, kNoRecordLength, error::file_already_open},
      {"device name after a bad length", "scrn:", 1, 0, error::illegal_function_call},
      {"device name", "LPT1:", 1, kNoRecordLength, error::device_unavailable},
      {"device name in lower case", "cons:x", 1, kNoRecordLength, error::device_unavailable},
      {"number 256", "a.txt", 256, kNoRecordLength, error::bad_file_name_or_number},
      {"negative number", "a.txt", -1, kNoRecordLength, error::bad_file_name_or_number},
      {"number in use before a bad length", "a.txt", 7, 0, error::file_already_open},
      {"record length 0", "a.txt", 1, 0, error::illegal_function_call},
      {"record length -2", "a.txt", 1, -2, error::illegal_function_call},
      {"drive letter", "C:\\BBS\\USERS.DAT", 1, kNoRecordLength, error::bad_file_name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(error_of([&] {
                open_file_channel(files, row.name, row.number, row.record_length,
                                  ChannelMode::record_access);
              }),
              row.error);
    // A failed opening leaves its number free.
    if (row.number == 1) {
      EXPECT_EQ(find_channel(files, 1), nullptr);
    }
  }
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"open.txt"});
}

TEST_F(FileChannels, MissingFileAndMissingDirectory) {
  make_directory(dir.file("bbs"));
  write_file(dir.file("plain"), "not a directory");
  ASSERT_EQ(::symlink("nowhere.cfg", dir.file("bbs/broken.cfg").c_str()), 0);
  struct Row {
    const char* what;
    std::string name;
    ChannelMode mode;
    int error;
  };
  const std::vector<Row> rows = {
      {"missing input file", "bbs/tallymon.cfg", ChannelMode::sequential_input,
       error::file_not_found},
      {"broken link for input", "bbs/broken.cfg", ChannelMode::sequential_input,
       error::file_not_found},
      {"missing directory, input", "nodir/tallymon.cfg", ChannelMode::sequential_input,
       error::path_not_found},
      {"missing directory, output", "nodir/out.ans", ChannelMode::sequential_output,
       error::path_not_found},
      {"missing directory, records", "nodir\\users.dat", ChannelMode::record_access,
       error::path_not_found},
      {"file used as a directory", "plain/users.dat", ChannelMode::record_access,
       error::path_not_found},
      {"directory opened for input", "bbs", ChannelMode::sequential_input,
       error::path_file_access_error},
      {"directory opened for output", "bbs", ChannelMode::sequential_output,
       error::path_file_access_error},
      {"directory opened for records", "bbs", ChannelMode::record_access,
       error::path_file_access_error},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(error_of([&] { open_file_channel(files, row.name, 1, kNoRecordLength, row.mode); }),
              row.error);
    EXPECT_EQ(find_channel(files, 1), nullptr);
  }
  EXPECT_EQ(list_names(dir.file("bbs")), std::vector<std::string>{"broken.cfg"});
}

TEST_F(FileChannels, SamePathForOutputTwiceIsAlreadyOpen) {
  make_directory(dir.file("bbs"));
  write_file(dir.file("bbs/a.txt"), "x");
  struct Row {
    const char* what;
    ChannelMode first_mode;
    std::string second_name;
    ChannelMode second_mode;
    int error;
  };
  const std::vector<Row> rows = {
      {"output after input, other case", ChannelMode::sequential_input, "BBS\\A.TXT",
       ChannelMode::sequential_output, error::file_already_open},
      {"output after output, via ..", ChannelMode::sequential_output, "bbs/x/../a.txt",
       ChannelMode::sequential_output, error::file_already_open},
      {"output after records, absolute", ChannelMode::record_access, dir.path() + "/bbs/./a.txt",
       ChannelMode::sequential_output, error::file_already_open},
      {"input twice", ChannelMode::sequential_input, "bbs/A.txt", ChannelMode::sequential_input, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    open_file_channel(files, "bbs/a.txt", 1, kNoRecordLength, row.first_mode);
    EXPECT_EQ(error_of([&] {
                open_file_channel(files, row.second_name, 2, kNoRecordLength, row.second_mode);
              }),
              row.error);
    EXPECT_EQ(find_channel(files, 2) != nullptr, row.error == 0);
    close_file_channels(files, {1, 2});
  }
}

TEST_F(FileChannels, CloseSkipsNumbersNotInUse) {
  open_file_channel(files, "out.txt", 4, kNoRecordLength, ChannelMode::sequential_output);
  write_all(4, "kept");
  EXPECT_EQ(error_of([&] { close_file_channels(files, {0, 3, 4, 4, 256}); }), 0);
  EXPECT_FALSE(any_channel_open(files));
  EXPECT_EQ(read_file(dir.file("out.txt")), "kept");
}

TEST_F(FileChannels, CloseAllCommitsEveryOpenChannel) {
  write_file(dir.file("in.txt"), "in");
  open_file_channel(files, "in.txt", 1, kNoRecordLength, ChannelMode::sequential_input);
  open_file_channel(files, "a.ans", 2, kNoRecordLength, ChannelMode::sequential_output);
  open_file_channel(files, "b.asc", 255, kNoRecordLength, ChannelMode::sequential_output);
  write_all(2, "first");
  write_all(255, "second");
  close_all_channels(files);
  EXPECT_FALSE(any_channel_open(files));
  EXPECT_EQ(read_file(dir.file("a.ans")), "first");
  EXPECT_EQ(read_file(dir.file("b.asc")), "second");
  EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.ans", "b.asc", "in.txt"}));
}

TEST_F(FileChannels, ExistingNamesAreFoundWithoutRegardToCase) {
  make_directory(dir.file("BBS"));
  const std::string record = pattern_bytes(kUserRecord);
  write_file(dir.file("BBS/USERS.DAT"), record);
  write_file(dir.file("BBS/Bull.ANS"), "old");

  open_file_channel(files, "bbs\\users.dat", 2, kUserRecord, ChannelMode::record_access);
  EXPECT_EQ(read_one_record(2, 1), record);
  close_all_channels(files);

  // An existing file is replaced under its stored name; a new one is spelled as given.
  open_file_channel(files, "bbs/bull.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  write_all(1, "new");
  close_all_channels(files);
  open_file_channel(files, "Bbs/Bull.Asc", 1, kNoRecordLength, ChannelMode::sequential_output);
  close_all_channels(files);
  EXPECT_EQ(list_names(dir.file("BBS")),
            (std::vector<std::string>{"Bull.ANS", "Bull.Asc", "USERS.DAT"}));
  EXPECT_EQ(read_file(dir.file("BBS/Bull.ANS")), "new");
}

TEST_F(FileChannels, DoubledSeparatorReachesTheSameFile) {
  make_directory(dir.file("bbs"));
  write_file(dir.file("bbs/users.dat"), pattern_bytes(kUserRecord));
  // A users_dir that ends with "\" followed by "\users.dat".
  open_file_channel(files, "bbs\\\\users.dat", 2, kUserRecord, ChannelMode::record_access);
  EXPECT_EQ(find_channel(files, 2)->open_path, dir.path() + "/bbs//users.dat");
  EXPECT_EQ(read_one_record(2, 1), pattern_bytes(kUserRecord));
}

TEST_F(FileChannels, ChannelStartsAtColumnZeroWithItsBufferSize) {
  struct Row {
    const char* what;
    ChannelMode mode;
    int record_length;
    std::size_t size;
  };
  const std::vector<Row> rows = {
      {"input", ChannelMode::sequential_input, kNoRecordLength, 512},
      {"output", ChannelMode::sequential_output, kNoRecordLength, 512},
      {"records without a length", ChannelMode::record_access, kNoRecordLength, 128},
      {"records of 1567", ChannelMode::record_access, 1567, 1567},
      {"output with a length", ChannelMode::sequential_output, 100, 100},
  };
  write_file(dir.file("f.txt"), "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    open_file_channel(files, "f.txt", 1, row.record_length, row.mode);
    FileChannel* channel = find_channel(files, 1);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->column, 0);
    switch (row.mode) {
      case ChannelMode::sequential_input:
        EXPECT_EQ(channel->input().buffer.size(), row.size);
        break;
      case ChannelMode::sequential_output:
        EXPECT_EQ(channel->output().buffer.size(), row.size);
        break;
      case ChannelMode::record_access:
        EXPECT_EQ(channel->records().record_length, row.size);
        break;
    }
    close_all_channels(files);
  }
}

// An input name that another process swaps, again and again, between a regular file and a link
// to a pipe: what is opened is the object looked at, so the pipe is never opened, and each open
// either reads the file or is refused as not a regular file.
TEST_F(FileChannels, AnInputSwappedForAPipeIsNeverOpened) {
  write_file(dir.file("file"), "the board's text");
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  ASSERT_EQ(::link(dir.file("file").c_str(), dir.file("INPUT").c_str()), 0);
  testing::OpenWatch watch(dir.file("pipe"));
  ASSERT_TRUE(watch.watching());
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const std::string input = dir.file("INPUT");
    const std::string next = dir.file("next");
    for (bool to_pipe = true; !done.load(); to_pipe = !to_pipe) {
      const int made = to_pipe ? ::symlink("pipe", next.c_str())
                               : ::link(dir.file("file").c_str(), next.c_str());
      if (made == 0) std::rename(next.c_str(), input.c_str());
    }
  });
  int read = 0;
  int refused = 0;
  for (int attempt = 0; attempt < 20000; ++attempt) {
    try {
      open_file_channel(files, "INPUT", 1, kNoRecordLength, ChannelMode::sequential_input);
      EXPECT_EQ(read_all(1), "the board's text");
      close_file_channels(files, {1});
      ++read;
    } catch (const RuntimeError& failure) {
      EXPECT_EQ(failure.number(), 75);
      EXPECT_EQ(failure.cause().reason, "not a regular file");
      ++refused;
    }
  }
  done = true;
  swapper.join();
  EXPECT_EQ(watch.opens(), 0) << read << " read, " << refused << " refused";
}

}  // namespace
}  // namespace tally
