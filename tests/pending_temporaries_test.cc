// The table of named temporary files still pending: what a scan at an unexpected end sees after
// files are noted and forgotten, freed slots taken again, a full table, and the entries'
// release when they are forgotten.

#include "shared/pending_temporaries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

struct Entry {
  int directory = 0;
  int name = 0;
  int released = 0;
};

template <class Table>
std::vector<int> scanned(const Table& table) {
  std::vector<int> names;
  table.each([&](const Entry& entry) { names.push_back(entry.name); });
  return names;
}

TEST(PendingTemporaries, AScanSeesWhatIsNotedAndNotYetForgotten) {
  static PendingTemporaries<Entry, 4> table;
  EXPECT_EQ(scanned(table), std::vector<int>{});
  for (int name = 1; name <= 3; ++name) table.note([&](Entry& entry) { entry.name = name; });
  EXPECT_EQ(scanned(table), (std::vector<int>{1, 2, 3}));
  table.forget([](const Entry& entry) { return entry.name == 2; });
  EXPECT_EQ(scanned(table), (std::vector<int>{1, 3}));
  // The freed slot is taken again before any slot not yet used.
  table.note([](Entry& entry) { entry.name = 4; });
  EXPECT_EQ(scanned(table), (std::vector<int>{1, 4, 3}));
  table.note([](Entry& entry) { entry.name = 5; });
  // A full table keeps no more: the file layer's own close removes such a file.
  table.note([](Entry& entry) { entry.name = 6; });
  EXPECT_EQ(scanned(table), (std::vector<int>{1, 4, 3, 5}));
}

TEST(PendingTemporaries, ForgettingReleasesEachMatchingEntryOnce) {
  static PendingTemporaries<Entry, 8> table;
  for (int name = 1; name <= 4; ++name) {
    table.note([&](Entry& entry) {
      entry.directory = name % 2;
      entry.name = name;
      entry.released = 0;
    });
  }
  std::vector<int> released;
  const auto release = [&](Entry& entry) {
    ++entry.released;
    released.push_back(entry.name);
  };
  // A directory about to be closed: every file noted in it goes.
  table.forget([](const Entry& entry) { return entry.directory == 1; }, release);
  EXPECT_EQ(released, (std::vector<int>{1, 3}));
  EXPECT_EQ(scanned(table), (std::vector<int>{2, 4}));
  table.forget([](const Entry& entry) { return entry.directory == 1; }, release);
  EXPECT_EQ(released, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace tally
