#include "shared/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tally {
namespace {

// A tree of names by path, for locating without a disk.
class TreeNames final : public FileNames {
 public:
  explicit TreeNames(std::map<std::string, bool> objects) : objects_(std::move(objects)) {}
  int status(const std::string& path, FileStatus& out) override {
    if (path == "/") {
      out.is_directory = true;
      return 0;
    }
    const auto found = objects_.find(path);
    if (found == objects_.end()) return -ENOENT;
    out.is_directory = found->second;
    out.is_regular = !found->second;
    return 0;
  }
  int read_link(const std::string&, std::string&) override { return -EINVAL; }
  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    const std::string prefix = path == "/" ? "/" : path + "/";
    for (const auto& [name, directory] : objects_) {
      if (name.rfind(prefix, 0) == 0 && name.find('/', prefix.size()) == std::string::npos)
        names.push_back(name.substr(prefix.size()));
    }
    return 0;
  }
  int current_directory(std::string& out) override {
    out = "/";
    return 0;
  }

 private:
  std::map<std::string, bool> objects_;  // path → is a directory
};

TEST(OpenLocatedInput, OpensTheFileAsStoredAndTellsWhatFailed) {
  struct Row {
    const char* what;
    std::string path;
    int opened;  // what the system's opening gives
    int result;
    std::string out_path;
    std::string asked;  // the path the opening was given; empty: not asked
  };
  const std::vector<Row> rows = {
      {"another spelling of the name", "/bbs/users.dat", 7, 7, "/bbs/USERS.DAT", "/bbs/USERS.DAT"},
      {"a missing file", "/bbs/missing.dat", 7, -kNoSuchFile, "/bbs/missing.dat", ""},
      {"a missing directory", "/gone/users.dat", 7, -ENOENT, "/gone", ""},
      {"a file gone before its opening", "/bbs/USERS.DAT", -ENOENT, -kNoSuchFile, "/bbs/USERS.DAT",
       "/bbs/USERS.DAT"},
      {"a refusal of the opening", "/bbs/USERS.DAT", -EACCES, -EACCES, "/bbs/USERS.DAT",
       "/bbs/USERS.DAT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TreeNames names({{"/bbs", true}, {"/bbs/USERS.DAT", false}});
    InputOpening out;
    std::string asked;
    EXPECT_EQ(open_located_input(names, row.path, out,
                                 [&](const std::string& found) {
                                   asked = found;
                                   return row.opened;
                                 }),
              row.result);
    EXPECT_EQ(out.path, row.out_path);
    EXPECT_EQ(asked, row.asked);
  }
}

class FixedScript final : public CallScript {
 public:
  int before(FileCall call, std::size_t& size) override {
    if (call == FileCall::write) size = 3;
    return call == FileCall::rename_in ? EIO : 0;
  }
  std::uint64_t salt() override { return 0x5a17; }
};

TEST(ScriptedSteps, TheScriptDecidesElseEveryStepGoesOn) {
  const ScriptedSteps alone;
  std::size_t size = 10;
  EXPECT_EQ(alone.fault(FileCall::rename_in), 0);
  EXPECT_EQ(alone.write_fault(size), 0);
  EXPECT_EQ(size, 10u);

  FixedScript script;
  const ScriptedSteps scripted{&script};
  EXPECT_EQ(scripted.fault(FileCall::rename_in), -EIO);
  EXPECT_EQ(scripted.fault(FileCall::sync), 0);
  EXPECT_EQ(scripted.write_fault(size), 0);
  EXPECT_EQ(size, 3u);  // only three bytes are stored
  EXPECT_EQ(scripted.salt(), 0x5a17u);
}

}  // namespace
}  // namespace tally
