#include "shared/temporary_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tally {
namespace {

// `.<name>.<pid>.<random>.tmp`, the random part twelve hexadecimal digits of the salt's low 48
// bits, the name cut to 64 bytes so that a long one cannot make the name too long.
TEST(TemporaryNames, NameOfTargetProcessAndRandomPart) {
  EXPECT_EQ(temporary_entry("average.ans", 4711, 0xa), ".average.ans.4711.00000000000a.tmp");
  EXPECT_EQ(temporary_entry("x", 1, 0xFFFF123456789ABCull), ".x.1.123456789abc.tmp");
  const std::string long_name(100, 'n');
  EXPECT_EQ(temporary_entry(long_name, 2, 0), "." + std::string(64, 'n') + ".2.000000000000.tmp");
}

TEST(TemporaryNames, OwnerIsTheProcessOfATemporaryFileOfThatTarget) {
  struct Row {
    const char* what;
    std::string name;
    int owner;
  };
  const std::vector<Row> rows = {
      {"this target's", ".average.ans.4711.0123456789ab.tmp", 4711},
      {"another target's", ".average.asc.4711.0123456789ab.tmp", -1},
      {"the target itself", "average.ans", -1},
      {"no process id", ".average.ans..0123456789ab.tmp", -1},
      {"a process id of ten digits", ".average.ans.1234567890.0123456789ab.tmp", -1},
      {"letters in the process id", ".average.ans.47x1.0123456789ab.tmp", -1},
      {"a random part of eleven digits", ".average.ans.4711.0123456789a.tmp", -1},
      {"capitals in the random part", ".average.ans.4711.0123456789AB.tmp", -1},
      {"the backup of a replacement", ".average.ans.4711.0123456789ab.tmp.old", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(temporary_owner(row.name, "average.ans"), row.owner);
  }
  // A long target's files carry its first 64 bytes.
  const std::string long_name(100, 'n');
  EXPECT_EQ(temporary_owner(temporary_entry(long_name, 99, 1), long_name), 99);
}

TEST(TemporaryNames, RefusalsOfTheDirectory) {
  for (const int e : {EACCES, EPERM, EROFS}) EXPECT_TRUE(refused_by_directory(-e)) << e;
  for (const int e : {ENOSPC, EIO, ENOENT, EEXIST}) EXPECT_FALSE(refused_by_directory(-e)) << e;
}

}  // namespace
}  // namespace tally
