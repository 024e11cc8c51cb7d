#include "shared/config_items.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shared/file_channels.h"
#include "shared/runtime_errors.h"
#include "support/error_of.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::error_of;
using testing::ScriptedFileSystem;
using testing::TempDir;
using testing::write_file;

// The example configuration's lines, each ended by `line_end`.
std::string example_file(const std::string& line_end) {
  std::string bytes;
  for (const char* line :
       {"My BBS", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y", "n", "4, 14, 15, 7, 11, 1"}) {
    bytes += line + line_end;
  }
  return bytes;
}

class ConfigItems : public ::testing::Test {
 protected:
  // A channel a test leaves open is released with the table, its output discarded.
  std::string path() const { return dir.file("items.txt"); }

  TempDir dir;
  ScriptedFileSystem fs;  // the real file system
  ChannelTable files{fs};
};

// The character rules of one item, seen through the items a file yields before the read that
// starts at the end of its text.
TEST_F(ConfigItems, ItemsOfAFileUpToTheEnd) {
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> items;
  };
  const Row rows[] = {
      {"LF-only lines join up to the first comma",
       example_file("\n"),
       {"My BBSC:\\BBSC:\\BBS\\TXT\\AVERAGEyn4", "14", "15", "7", "11", "1"}},
      {"one CR right after LFs is dropped with them", "A\n\n\rB\r\nC", {"AB", "C"}},
      {"an LF after a line end does not end the next item", "A\r\n\nB\r\n", {"A", "B"}},
      {"two CRs: an empty item between them", "A\r\rB", {"A", "", "B"}},
      {"a comma at the end gives no empty item", "A,", {"A"}},
      {"blanks at the end give no item", "A,   ", {"A"}},
      {"a quoted item without its closing quote ends at the end", "\"A,\r\nB", {"A,\r\nB"}},
      {"blanks after a closing quote at the end", "\"A\"   ", {"A"}},
      {"text right after a closing quote", "\"A\"B,C", {"A", "B", "C"}},
      {"after a tab a quote still marks the value", "\t\"A\" B,C", {"A", "C"}},
      {"a quote after the first character is ordinary", "A\"B\" ,C", {"A\"B\"", "C"}},
      {"Ctrl-Z ends a quoted item and the text", "\"A\x1A\"B,C", {"A"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(path(), row.bytes);
    open_file_channel(files, path(), 3, kNoRecordLength, ChannelMode::sequential_input);
    ItemReader in{files, 3};
    int line = 0;
    for (const std::string& item : row.items) EXPECT_EQ(read_item(in, line), item);
    EXPECT_EQ(error_of([&] { read_item(in, line); }), 62);
    close_file_channels(files, {3});
  }
}

// The line each item begins on: a line end counts whether it is CR LF, a CR or an LF alone, and
// an empty item at a line end belongs to the line that line end ends.
TEST_F(ConfigItems, EachItemKnowsTheLineItBeginsOn) {
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::pair<std::string, int>> items;
  };
  const Row rows[] = {
      {"one item a line, then items after commas",
       "A\r\nB\r\nC, D, E\r\n",
       {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 3}, {"E", 3}}},
      {"a comma in a line gives that line two items",
       "A, B\r\nC\r\n",
       {{"A", 1}, {"B", 1}, {"C", 2}}},
      {"an empty line is an empty item of that line",
       "A\r\n\r\nB\r\n",
       {{"A", 1}, {"", 2}, {"B", 3}}},
      {"a quoted item that runs over a line end begins on its first line",
       "\"A\r\nB\"\r\nC\r\n",
       {{"A\r\nB", 1}, {"C", 3}}},
      {"LF-only lines join, and the next item's line counts them",
       "A\nB, C\r\n",
       {{"AB", 1}, {"C", 2}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(path(), row.bytes);
    open_file_channel(files, path(), 3, kNoRecordLength, ChannelMode::sequential_input);
    ItemReader in{files, 3};
    for (const auto& [item, line] : row.items) {
      int begins = 0;
      EXPECT_EQ(read_item(in, begins), item);
      EXPECT_EQ(begins, line) << item;
    }
    close_file_channels(files, {3});
  }
}

}  // namespace
}  // namespace tally
