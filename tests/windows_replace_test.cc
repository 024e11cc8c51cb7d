// Putting a finished bulletin in place on Windows, over a scripted directory: every failure code
// of ReplaceFileW leaves the files where its documentation says, and put_in_place then leaves
// either the old or the new bulletin in the target's place (the old one, on a failure, once the
// file layer has discarded the temporary file). Only a failed replacement whose old file cannot
// be put back leaves it elsewhere, under the backup name, and then it is still there.

#include "shared/windows_replace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared/platform_errno.h"
#include "shared/windows_errors.h"

namespace tally {
namespace {

namespace we = windows_error;

const std::wstring kTarget = L"C:\\BBS\\average.ans";
const std::wstring kTemporary = L"C:\\BBS\\.average.ans.1234.0123456789ab.tmp";
const std::wstring kBackup = kTemporary + L".old";

// A directory of named files and the calls over it. ReplaceFileW fails with the codes given,
// in order (the last one for ever when `last_for_ever`), and leaves the files as its
// documentation says for each code when a backup name is given.
class ScriptedDirectory final : public PlacingCalls {
 public:
  std::map<std::wstring, std::string> files;
  std::vector<std::uint32_t> replace_codes;
  bool last_for_ever = false;
  std::set<std::wstring> unmovable;  // names a move from fails
  bool target_read_only = false;
  int waits = 0;

  std::uint32_t replace(const std::wstring& target, const std::wstring& replacement,
                        const std::wstring& backup) override {
    if (files.count(target) == 0 || files.count(replacement) == 0) return we::file_not_found;
    std::uint32_t code = 0;
    if (replaced_ < replace_codes.size()) {
      code = replace_codes[replaced_];
      if (replaced_ + 1 < replace_codes.size() || !last_for_ever) ++replaced_;
    }
    switch (code) {
      case 0:
        files[backup] = files[target];
        files[target] = files[replacement];
        files.erase(replacement);
        break;
      case we::unable_to_move_replacement_2:
        // The old file is under the backup name; the new one still under its own.
        files[backup] = files[target];
        files.erase(target);
        break;
      default:
        break;  // both files keep their names
    }
    return code;
  }

  std::uint32_t move(const std::wstring& from, const std::wstring& to,
                     bool replace_existing) override {
    if (files.count(from) == 0) return we::file_not_found;
    if (unmovable.count(from) != 0) return we::sharing_violation;
    if (files.count(to) != 0 && !replace_existing) return we::already_exists;
    files[to] = files[from];
    files.erase(from);
    return 0;
  }

  std::uint32_t remove(const std::wstring& name) override {
    return files.erase(name) != 0 ? 0 : we::file_not_found;
  }

  bool writable(const std::wstring& name) override {
    return files.count(name) != 0 && !(name == kTarget && target_read_only);
  }

  void wait() override { ++waits; }

 private:
  std::size_t replaced_ = 0;
};

int errno_of(std::uint32_t code) {
  return -errno_for_windows_error(code);
}

TEST(WindowsReplace, EveryFailureLeavesTheOldOrTheNewFileInPlace) {
  struct Row {
    const char* what;
    std::vector<std::uint32_t> codes;  // of ReplaceFileW, in order
    bool last_for_ever;
    std::set<std::wstring> unmovable;
    bool target_read_only;
    int result;
    std::string in_place;  // what the target holds in the end
    int waits;
  };
  const std::vector<Row> rows = {
      {"replaced", {}, false, {}, false, 0, "new", 0},
      {"old file held, then let go",
       {we::unable_to_remove_replaced, we::unable_to_remove_replaced},
       false,
       {},
       false,
       0,
       "new",
       2},
      {"old file held for good",
       {we::unable_to_remove_replaced},
       true,
       {},
       false,
       -EBUSY,
       "old",
       kHeldRetries},
      {"sharing violation for good",
       {we::sharing_violation},
       true,
       {},
       false,
       -EBUSY,
       "old",
       kHeldRetries},
      {"locked, then let go", {we::lock_violation}, false, {}, false, 0, "new", 1},
      {"access refused to a file that may be written: held",
       {we::access_denied},
       true,
       {},
       false,
       -EBUSY,
       "old",
       kHeldRetries},
      {"access refused to a read-only file",
       {we::access_denied},
       false,
       {},
       true,
       errno_of(we::access_denied),
       "old",
       0},
      {"replacement not moved: nothing moved",
       {we::unable_to_move_replacement},
       false,
       {},
       false,
       errno_of(we::unable_to_move_replacement),
       "old",
       0},
      {"replacement not moved after the old file: the old one back",
       {we::unable_to_move_replacement_2},
       false,
       {},
       false,
       errno_of(we::unable_to_move_replacement_2),
       "old",
       0},
      {"old one cannot go back: the new one in place",
       {we::unable_to_move_replacement_2},
       false,
       {kBackup},
       false,
       0,
       "new",
       0},
      {"invalid parameter",
       {we::invalid_parameter},
       false,
       {},
       false,
       errno_of(we::invalid_parameter),
       "old",
       0},
      {"disk full", {we::disk_full}, false, {}, false, errno_of(we::disk_full), "old", 0},
      {"a code the table lacks",
       {1234},
       false,
       {},
       false,
       -errno_value::for_windows_code(1234),
       "old",
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedDirectory dir;
    dir.files = {{kTarget, "old"}, {kTemporary, "new"}};
    dir.replace_codes = row.codes;
    dir.last_for_ever = row.last_for_ever;
    dir.unmovable = row.unmovable;
    dir.target_read_only = row.target_read_only;
    const int result = put_in_place(dir, kTarget, kTemporary, kBackup, true);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(dir.waits, row.waits);
    if (result != 0) dir.remove(kTemporary);  // the file layer discards the temporary file
    EXPECT_EQ(dir.files, (std::map<std::wstring, std::string>{{kTarget, row.in_place}}));
  }
}

// The one case where neither file can be put in place: the old one stays, under the backup
// name, and is never removed.
TEST(WindowsReplace, OldFileThatCannotGoBackStaysUnderTheBackupName) {
  ScriptedDirectory dir;
  dir.files = {{kTarget, "old"}, {kTemporary, "new"}};
  dir.replace_codes = {we::unable_to_move_replacement_2};
  dir.unmovable = {kBackup, kTemporary};
  EXPECT_EQ(put_in_place(dir, kTarget, kTemporary, kBackup, true),
            errno_of(we::unable_to_move_replacement_2));
  dir.remove(kTemporary);
  EXPECT_EQ(dir.files, (std::map<std::wstring, std::string>{{kBackup, "old"}}));
}

// A new bulletin is moved into place; a target that went away between the look and the
// replacement is one too; a place another program holds is waited for.
TEST(WindowsReplace, NewTargetIsMovedThere) {
  ScriptedDirectory dir;
  dir.files = {{kTemporary, "new"}};
  EXPECT_EQ(put_in_place(dir, kTarget, kTemporary, kBackup, false), 0);
  EXPECT_EQ(dir.files, (std::map<std::wstring, std::string>{{kTarget, "new"}}));

  ScriptedDirectory gone;
  gone.files = {{kTemporary, "new"}};
  EXPECT_EQ(put_in_place(gone, kTarget, kTemporary, kBackup, true), 0);
  EXPECT_EQ(gone.files, (std::map<std::wstring, std::string>{{kTarget, "new"}}));

  ScriptedDirectory held;
  held.files = {{kTemporary, "new"}};
  held.unmovable = {kTemporary};
  EXPECT_EQ(put_in_place(held, kTarget, kTemporary, kBackup, false), -EBUSY);
  EXPECT_EQ(held.waits, kHeldRetries);
  EXPECT_EQ(held.files, (std::map<std::wstring, std::string>{{kTemporary, "new"}}));
}

}  // namespace
}  // namespace tally
