#include "shared/config_file.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/console.h"
#include "shared/file_channels.h"
#include "shared/files.h"
#include "shared/runtime_errors.h"
#include "shared/text_output.h"
#include "support/error_of.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::error_of;

using testing::read_file;
using testing::ScopedCurrentDir;
using testing::ScriptedFileSystem;
using testing::TempDir;
using testing::write_file;
using namespace std::string_literals;

// The example configuration and its file, line by line.
const Config kExample{"My BBS", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y", "n", "4", "14", "15", "7",
                      "11",     "1"};
const std::string kExampleLines[] = {"My BBS", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE",
                                     "y",      "n",       "4, 14, 15, 7, 11, 1"};

// The example's lines joined by `line_end`, with `line_end` after the last one too.
std::string example_file(const std::string& line_end) {
  std::string bytes;
  for (const std::string& line : kExampleLines) bytes += line + line_end;
  return bytes;
}

// "tallymon.cfg" lives in the current directory, so every test runs inside its own temporary
// directory.
class ConfigFile : public ::testing::Test {
 protected:
  // A channel a test leaves open is released with the table, its output discarded.
  std::string path() const { return dir.file(kConfigFileName); }

  // The names in the temporary directory.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  }

  TempDir dir;
  ScopedCurrentDir in_dir{dir.path()};
  ScriptedFileSystem fs;  // the real file system unless a test scripts a fault
  ChannelTable files{fs};
};

TEST_F(ConfigFile, ExampleWrittenByteForByteAndReadBack) {
  write_config_file(files, kExample);
  const std::string bytes = read_file(path());
  EXPECT_EQ(bytes, example_file("\r\n"));
  // Eleven value lengths (6 + 6 + 18 + 1 + 1 + 9) plus six CR LF pairs and five separators.
  EXPECT_EQ(bytes.size(), 41u + 22u);
  EXPECT_FALSE(any_channel_open(files));

  EXPECT_EQ(read_config_file(files), kExample);
}

TEST_F(ConfigFile, WriterPutsValuesVerbatim) {
  struct Row {
    const char* what;
    Config config;
    std::string bytes;
  };
  const std::string long_a(300, 'A');
  const std::string long_b(300, 'B');
  const Row rows[] = {
      {"all values empty", Config{}, "\r\n\r\n\r\n\r\n\r\n, , , , , \r\n"},
      {"empty answers and first, middle and last colour values empty",
       Config{"A", "", "C", "y", "", "", "14", "", "7", "11", ""},
       "A\r\n\r\nC\r\ny\r\n\r\n, 14, , 7, 11, \r\n"},
      {"blanks, tabs, quotes, commas and high bytes are not touched",
       Config{" \"Joe\", Sue\t", "C:\\BBS\\", "\xB3\xC4\x80\xFF", "Y", "yes", "1,2", " ", "\t",
              "\"", "0", "8"},
       " \"Joe\", Sue\t\r\nC:\\BBS\\\r\n\xB3\xC4\x80\xFF\r\nY\r\nyes\r\n1,2,  , \t, \", 0, 8\r\n"},
      {"lines longer than the 512-byte buffer stay whole",
       Config{long_a, long_b, "C", "y", "n", "4", "14", "15", "7", "11", "1"},
       long_a + "\r\n" + long_b + "\r\nC\r\ny\r\nn\r\n4, 14, 15, 7, 11, 1\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_config_file(files, row.config);
    EXPECT_EQ(read_file(path()), row.bytes);
  }
}

TEST_F(ConfigFile, WriterReplacesTheOldFileWhole) {
  write_file(path(), std::string(1000, 'x'));
  write_config_file(files, kExample);
  EXPECT_EQ(read_file(path()), example_file("\r\n"));
}

TEST_F(ConfigFile, ShortWriteIsDiskFullAndKeepsTheOldFile) {
  struct Row {
    const char* what;
    Config config;
    int short_write;  // which write of the file stores only part of its bytes
  };
  // More than the 512-byte buffer holds, so it is written in two requests.
  const Config long_config{
      std::string(400, 'A'), std::string(400, 'B'), "C", "y", "n", "4", "14", "15", "7", "11", "1"};
  const Row rows[] = {
      {"the only write, at the close",
       Config{"Other BBS", "D:\\BBS", "D:\\OUT", "n", "y", "1", "2", "3", "4", "5", "6"}, 1},
      {"the first write, when the buffer is full", long_config, 1},
      {"the second write, at the close", long_config, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(path(), example_file("\r\n"));
    fs.short_write(10, row.short_write);
    EXPECT_EQ(error_of([&] { write_config_file(files, row.config); }), 61);
    EXPECT_FALSE(any_channel_open(files));
    EXPECT_EQ(read_file(path()), example_file("\r\n"));
    EXPECT_EQ(names(), std::vector<std::string>{kConfigFileName});
  }
}

TEST_F(ConfigFile, ReaderSplitsItemsByTheItemRules) {
  struct Row {
    const char* what;
    std::string bytes;
    Config expected;  // when error is 0
    int error;
  };
  const std::string colours = "4, 14, 15, 7, 11, 1\r\n";
  const Row rows[] = {
      {"CR-only line ends", example_file("\r"), kExample, 0},
      {"no line end after the last line",
       example_file("\r\n").substr(0, example_file("\r\n").size() - 2), kExample, 0},
      {"extra items and lines are never read",
       "My BBS\r\nC:\\BBS\r\nC:\\BBS\\TXT\\AVERAGE\r\ny\r\nn\r\n4, 14, 15, 7, 11, 1, 9, 9\r\n"
       "more\r\nlines\r\n",
       kExample, 0},
      {"comma in line 1 shifts every later field",
       "Joe, Sue and Friends BBS\r\nC:\\BBS\r\nC:\\BBS\\TXT\\AVERAGE\r\ny\r\nn\r\n" + colours,
       Config{"Joe", "Sue and Friends BBS", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y", "n", "4", "14",
              "15", "7", "11"},
       0},
      {"comma in line 3 shifts from that field on",
       "My BBS\r\nC:\\BBS\r\nC:\\BBS,TXT\r\ny\r\nn\r\n" + colours,
       Config{"My BBS", "C:\\BBS", "C:\\BBS", "TXT", "y", "n", "4", "14", "15", "7", "11"}, 0},
      {"comma in a colour value shifts the colours after it",
       "My BBS\r\nC:\\BBS\r\nC:\\BBS\\TXT\\AVERAGE\r\ny\r\nn\r\n4, 1,4, 15, 7, 11, 1\r\n",
       Config{"My BBS", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y", "n", "4", "1", "4", "15", "7",
              "11"},
       0},
      {"all values empty", "\r\n\r\n\r\n\r\n\r\n, , , , , \r\n", Config{}, 0},
      {"empty answers and empty first, middle and last colour values",
       "A\r\n\r\nC\r\n   \r\n\t\r\n, 14, , 7, 11, \r\n",
       Config{"A", "", "C", "", "", "", "14", "", "7", "11", ""}, 0},
      {"empty last colour value without a line end: the read finds only a blank",
       "A\r\nB\r\nC\r\ny\r\nn\r\n4, 14, 15, 7, 11, ", Config{}, 62},
      {"leading blanks and tabs and trailing blanks go, trailing tabs and inner blanks stay",
       "  \t My BBS \t  \r\nC:\\BBS  \r\n\tC:\\BBS\\TXT\\AVERAGE\r\n y \r\nn\t\r\n"
       "\t4 ,\t14\t,   15  , 7, 11, 1  \r\n",
       Config{"My BBS \t", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y", "n\t", "4", "14\t", "15", "7",
              "11", "1"},
       0},
      {"quoted values keep commas and blanks; blanks after the closing quote go",
       "\"Joe, Sue\"\r\n\" C:\\BBS \"  \r\nC:\\BBS\\TXT\\AVERAGE\r\ny\r\nn\r\n"
       "\"4\"  , 14, 15, 7, 11, \"1\"\r\n",
       Config{"Joe, Sue", " C:\\BBS ", "C:\\BBS\\TXT\\AVERAGE", "y", "n", "4", "14", "15", "7",
              "11", "1"},
       0},
      {"text after a closing quote becomes the next item",
       "\"Joe\" and Sue\r\nC:\\BBS\r\nC:\\BBS\\TXT\\AVERAGE\r\ny\r\nn\r\n" + colours,
       Config{"Joe", "and Sue", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y", "n", "4", "14", "15", "7",
              "11"},
       0},
      {"a quote inside a value is an ordinary character; NUL bytes are dropped",
       "My \"Best\" BBS\r\nC:\\\0BBS\r\n\"C:\\BBS\\\0TXT\\AVERAGE\"\r\ny\r\nn\r\n"s + colours,
       Config{"My \"Best\" BBS", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y", "n", "4", "14", "15", "7",
              "11", "1"},
       0},
      {"no closing quote: the item runs on to the next quote in the file",
       "\"My BBS\r\nC:\\BBS\r\n\"C:\\BBS\\TXT\\AVERAGE\"\r\ny\r\nn\r\n" + colours + "extra\r\n",
       Config{"My BBS\r\nC:\\BBS\r\n", "C:\\BBS\\TXT\\AVERAGE\"", "y", "n", "4", "14", "15", "7",
              "11", "1", "extra"},
       0},
      {"no closing quote and no other quote: the rest of the file is one item",
       "\"My BBS\r\n" + example_file("\r\n").substr(8), Config{}, 62},
      {"Ctrl-Z inside the first value ends the text",
       "My\x1A BBS\r\nC:\\BBS\r\nC:\\BBS\\TXT\\AVERAGE\r\ny\r\nn\r\n" + colours, Config{}, 62},
      {"Ctrl-Z inside the last value cuts only that value",
       "My BBS\r\nC:\\BBS\r\nC:\\BBS\\TXT\\AVERAGE\r\ny\r\nn\r\n4, 14, 15, 7, 11, 1\x1A"
       "5\r\n",
       kExample, 0},
      {"LF-only line ends give six items", example_file("\n"), Config{}, 62},
      {"an empty file", "", Config{}, 62},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(path(), row.bytes);
    Config read;
    EXPECT_EQ(error_of([&] { read = read_config_file(files); }), row.error);
    if (row.error == 0) {
      EXPECT_EQ(read, row.expected);
    }
    close_all_channels(files);
  }
}

TEST_F(ConfigFile, ReaderLeavesChannelOneOpenForTheCaller) {
  write_file(path(), example_file("\r\n"));
  read_config_file(files);
  const FileChannel* channel = find_channel(files, 1);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->mode, ChannelMode::sequential_input);
}

TEST_F(ConfigFile, MissingFileIsFileNotFound) {
  EXPECT_EQ(error_of([&] { read_config_file(files); }), 53);
  EXPECT_EQ(find_channel(files, 1), nullptr);
}

}  // namespace
}  // namespace tally
