// Root's nightly run against a board that belongs to another account (nobody): the run has that
// account's authority, never more. The board's account writes tallymon.cfg and may point it, or
// plant links, anywhere; root's files must stay as they were and nothing of them may reach a
// bulletin. Every test here needs root (to own the tree and hand parts of it to nobody) and skips
// otherwise.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

const std::string kTallymon = TALLYMON_PATH;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
const std::string kRootKey = "root's own key, never a bulletin\n";

#define SKIP_UNLESS_ROOT()                                                                  \
  do {                                                                                      \
    if (::geteuid() != 0) GTEST_SKIP() << "the board's account and root's files need root"; \
  } while (0)

uid_t owner_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_uid;
}

void give_to_nobody(const std::string& path) {
  EXPECT_EQ(::lchown(path.c_str(), kNobody, kNogroup), 0) << path;
}

// A tree root owns (0755): `board` belongs to nobody and holds nobody's tallymon.cfg and
// USERS.DAT; `keys` is root's directory (0755) holding root's vendor.asc (0644).
struct Tree {
  explicit Tree(const std::string& output_base = "avg") {
    ::chmod(top.path().c_str(), 0755);
    make_directory(board());
    ::chmod(board().c_str(), 0755);
    give_to_nobody(board());
    write_config(output_base);
    write_file(board_file("USERS.DAT"), user_file(some_users(3)));
    give_to_nobody(board_file("USERS.DAT"));
    make_directory(keys());
    ::chmod(keys().c_str(), 0755);
    write_file(keys() + "/vendor.asc", kRootKey);
  }
  void write_config(const std::string& output_base, const std::string& name = "tallymon.cfg") {
    ConfigLines config;
    config.pause_at_end = "n";
    config.output_base = output_base;
    write_file(board_file(name), config_text(config));
    ::chmod(board_file(name).c_str(), 0644);
    give_to_nobody(board_file(name));
  }
  std::string board() const { return top.file("board"); }
  std::string board_file(const std::string& name) const { return board() + "/" + name; }
  std::string keys() const { return top.file("keys"); }
  RedirectedRun run(const std::vector<std::string>& args = {}) const {
    return run_redirected(kTallymon, args, board(), "");
  }
  TempDir top;
};

// The last line on standard error.
std::string last_line(const std::string& text) {
  const std::size_t end = text.empty() ? 0 : text.size() - 1;
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return start == std::string::npos ? text : text.substr(start + 1);
}

// tallymon.cfg names a place only root may write, with no link anywhere: the kernel refuses the
// write as it would refuse nobody, the refusal says whose authority the run had, root's file
// keeps its bytes and no new file appears there. The check says the same before the night.
TEST(RootRun, HasTheAuthorityOfTheConfigurationsOwner) {
  SKIP_UNLESS_ROOT();
  Tree tree;
  tree.write_config(tree.keys() + "/vendor");
  const RedirectedRun run = tree.run();
  EXPECT_EQ(run.status, exited_with(75)) << run.error;
  // The new vendor.ans would be made in root's directory: the directory is what refuses.
  EXPECT_EQ(last_line(run.error), "tallymon: " + tree.keys() +
                                      ": Permission denied (the run acts as nobody, the owner of "
                                      "tallymon.cfg)\n");
  EXPECT_EQ(read_file(tree.keys() + "/vendor.asc"), kRootKey);
  EXPECT_EQ(list_names(tree.keys()), std::vector<std::string>{"vendor.asc"});

  const RedirectedRun check = tree.run({"--check"});
  EXPECT_EQ(check.status, exited_with(1)) << check.output;
  // The directory refuses the new vendor.ans; root's vendor.asc refuses nobody itself.
  for (const std::string& where : {tree.keys(), tree.keys() + "/vendor.asc"}) {
    const std::string finding = "tallymon.cfg:3: " + tree.keys() + "/vendor: " + where +
                                ": Permission denied (the run acts as nobody, the owner of "
                                "tallymon.cfg) (the run stops with 75 \"Path/File access error\")";
    EXPECT_NE(check.output.find(finding + "\n"), std::string::npos) << check.output;
  }
  EXPECT_NE(check.output.find("\ntallymon.cfg belongs to nobody: the run acts as nobody\n"
                              "tallymon.cfg: "),
            std::string::npos)
      << check.output;
  EXPECT_EQ(list_names(tree.keys()), std::vector<std::string>{"vendor.asc"});
}

// The bulletins a run as the board's account makes belong to that account; the check tells
// whose authority the run will have, an information line that is no finding.
TEST(RootRun, MakesTheBulletinsAsTheOwner) {
  SKIP_UNLESS_ROOT();
  Tree tree;
  const RedirectedRun check = tree.run({"--check"});
  EXPECT_EQ(check.status, exited_with(0)) << check.output;
  EXPECT_EQ(check.output,
            "tallymon.cfg belongs to nobody: the run acts as nobody\n"
            "tallymon.cfg is fine: 3 users would be counted\n");
  const RedirectedRun run = tree.run();
  EXPECT_EQ(run.status, exited_with(0)) << run.error;
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(owner_of(tree.board_file("avg.ans")), kNobody);
  EXPECT_EQ(owner_of(tree.board_file("avg.asc")), kNobody);
}

// The account the run acts as may link its own files by absolute links, which start again at
// root's "/": the user file and a bulletin, each an absolute link of nobody's to nobody's file.
TEST(RootRun, FollowsTheOwnersOwnAbsoluteLinks) {
  SKIP_UNLESS_ROOT();
  Tree tree;
  const std::string store = tree.top.file("store");
  make_directory(store);
  ::chmod(store.c_str(), 0755);
  give_to_nobody(store);
  ASSERT_EQ(::rename(tree.board_file("USERS.DAT").c_str(), (store + "/USERS.DAT").c_str()), 0);
  ASSERT_EQ(::symlink((store + "/USERS.DAT").c_str(), tree.board_file("USERS.DAT").c_str()), 0);
  give_to_nobody(tree.board_file("USERS.DAT"));
  ASSERT_EQ(::symlink((store + "/avg.ans").c_str(), tree.board_file("avg.ans").c_str()), 0);
  give_to_nobody(tree.board_file("avg.ans"));
  const RedirectedRun check = tree.run({"--check"});
  EXPECT_EQ(check.status, exited_with(0)) << check.output;
  const RedirectedRun run = tree.run();
  EXPECT_EQ(run.status, exited_with(0)) << run.error;
  EXPECT_TRUE(file_exists(store + "/avg.ans"));
  EXPECT_EQ(owner_of(store + "/avg.ans"), kNobody);
}

// A tallymon.cfg of root's own changes nothing: no line about authority, and root's bulletins.
TEST(RootRun, KeepsRootsAuthorityForRootsOwnConfiguration) {
  SKIP_UNLESS_ROOT();
  Tree tree;
  EXPECT_EQ(::chown(tree.board_file("tallymon.cfg").c_str(), 0, 0), 0);
  const RedirectedRun check = tree.run({"--check"});
  EXPECT_EQ(check.output, "tallymon.cfg is fine: 3 users would be counted\n");
  const RedirectedRun run = tree.run();
  EXPECT_EQ(run.status, exited_with(0)) << run.error;
  EXPECT_EQ(owner_of(tree.board_file("avg.ans")), 0u);
}

// Links the board's account plants in place of the inputs, to root-only files (0600 in a 0700
// directory): tallymon.cfg's link is refused as the outputs' links are, before the run has any
// account's authority but root's; the user file's is followed with nobody's authority, which the
// system refuses as it would refuse nobody. Nothing of root's files is read into a bulletin or
// told by the check.
TEST(RootRun, RefusesInputsLinkedToRootsFiles) {
  SKIP_UNLESS_ROOT();
  struct Row {
    const char* what;
    const char* input;
  };
  for (const Row row : {Row{"tallymon.cfg", "tallymon.cfg"}, Row{"USERS.DAT", "USERS.DAT"}}) {
    SCOPED_TRACE(row.what);
    Tree tree;
    const std::string vault = tree.top.file("vault");
    make_directory(vault);
    ::chmod(vault.c_str(), 0700);
    const std::string secret = vault + "/secret";
    ConfigLines secret_config;
    secret_config.bbs_name = "ROOT ONLY";
    secret_config.pause_at_end = "n";
    std::vector<User> secret_users = some_users(1000);
    write_file(secret, std::string(row.input) == "USERS.DAT" ? user_file(secret_users)
                                                             : config_text(secret_config));
    ::chmod(secret.c_str(), 0600);
    const std::string link = tree.board_file(row.input);
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    give_to_nobody(link);

    const std::string reason =
        std::string(row.input) == "USERS.DAT"
            ? link + ": Permission denied (the run acts as nobody, the owner of tallymon.cfg)"
            : link + ": unsafe link: " + link + " (owner nobody) points to " + secret +
                  " (owner root)";
    const RedirectedRun run = tree.run();
    EXPECT_EQ(run.status, exited_with(75)) << run.error;
    EXPECT_EQ(last_line(run.error), "tallymon: " + reason + "\n");
    EXPECT_FALSE(file_exists(tree.board_file("avg.ans")));
    EXPECT_FALSE(file_exists(tree.board_file("avg.asc")));
    const RedirectedRun check = tree.run({"--check"});
    EXPECT_EQ(check.status, exited_with(1));
    EXPECT_NE(check.output.find(reason), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find("ROOT ONLY"), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find(" bytes"), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find("1,000"), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find("999"), std::string::npos) << check.output;
  }
}

// A tallymon.cfg anyone may write is refused before it is read when the run is root's, whoever
// owns it: any account could otherwise give root's run its orders.
TEST(RootRun, RefusesAConfigurationAnyoneMayWrite) {
  SKIP_UNLESS_ROOT();
  for (const uid_t owner : {kNobody, uid_t{0}}) {
    SCOPED_TRACE(owner);
    Tree tree;
    EXPECT_EQ(::chown(tree.board_file("tallymon.cfg").c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(tree.board_file("tallymon.cfg").c_str(), 0666), 0);
    const std::string cfg = tree.board_file("tallymon.cfg");
    const std::string line = "tallymon: " + cfg +
                             ": anyone may write it, and the run is root's (chmod o-w " + cfg +
                             ")\n";
    const RedirectedRun run = tree.run();
    EXPECT_EQ(run.status, exited_with(75)) << run.error;
    EXPECT_EQ(last_line(run.error), line);
    EXPECT_FALSE(file_exists(tree.board_file("avg.ans")));
    const RedirectedRun check = tree.run({"--check"});
    EXPECT_EQ(check.status, exited_with(1));
    EXPECT_NE(check.output.find("anyone may write it"), std::string::npos) << check.output;
  }
}

// A path through /proc/self/cwd, every step of it root's: procfs links read as size 0, and are
// followed, not taken for a loop. The user file and the bulletins are both reached so.
TEST(RootRun, FollowsLinksWhoseSizeReadsZero) {
  SKIP_UNLESS_ROOT();
  TempDir dir;
  ConfigLines config;
  config.pause_at_end = "n";
  config.users_dir = "/proc/self/cwd";
  config.output_base = "/proc/self/cwd/avg";
  write_file(dir.file("tallymon.cfg"), config_text(config));
  write_file(dir.file("USERS.DAT"), user_file(some_users(3)));
  const RedirectedRun check = run_redirected(kTallymon, {"--check"}, dir.path(), "");
  EXPECT_EQ(check.output, "tallymon.cfg is fine: 3 users would be counted\n");
  const RedirectedRun run = run_redirected(kTallymon, {}, dir.path(), "");
  EXPECT_EQ(run.status, exited_with(0)) << run.error;
  EXPECT_TRUE(read_file(dir.file("avg.ans")).ends_with("Created by TALLYMON - by Varnholt\r\n"));
  EXPECT_TRUE(file_exists(dir.file("avg.asc")));
}

// A bulletin of root's (0644) in the board's directory: the run, as the board's account, may not
// open it for writing, and the check, which opens nothing, decides the same by the permissions
// of that account, with the same words.
TEST(RootRun, TheCheckDecidesAsTheRunsAccount) {
  SKIP_UNLESS_ROOT();
  Tree tree;
  const std::string bulletin = tree.board_file("avg.ans");
  write_file(bulletin, kRootKey);
  ::chmod(bulletin.c_str(), 0644);
  const std::string reason =
      bulletin + ": Permission denied (the run acts as nobody, the owner of tallymon.cfg)";
  const RedirectedRun check = tree.run({"--check"});
  EXPECT_EQ(check.status, exited_with(1));
  EXPECT_NE(check.output.find("tallymon.cfg:3: avg: " + reason +
                              " (the run stops with 75 \"Path/File access error\")\n"),
            std::string::npos)
      << check.output;
  const RedirectedRun run = tree.run();
  EXPECT_EQ(run.status, exited_with(75)) << run.error;
  EXPECT_EQ(last_line(run.error), "tallymon: " + reason + "\n");
  EXPECT_EQ(read_file(bulletin), kRootKey);
  EXPECT_EQ(owner_of(bulletin), 0u);
}

// A bulletin that is a link of its own to root's file: the run and the check give the same
// reason, from the same walk.
TEST(RootRun, CheckAndRunGiveTheSameReasonForALink) {
  SKIP_UNLESS_ROOT();
  struct Row {
    const char* what;
    bool roots_configuration;
  };
  // With root's own tallymon.cfg the run keeps root's authority and refuses nobody's link; with
  // nobody's it acts as nobody, follows nobody's own link, and the system refuses the write.
  for (const Row row : {Row{"root's configuration", true}, Row{"nobody's configuration", false}}) {
    SCOPED_TRACE(row.what);
    Tree tree;
    if (row.roots_configuration) {
      ASSERT_EQ(::chown(tree.board_file("tallymon.cfg").c_str(), 0, 0), 0);
    }
    const std::string link = tree.board_file("avg.ans");
    ASSERT_EQ(::symlink("/etc/passwd", link.c_str()), 0);
    give_to_nobody(link);
    const std::string reason =
        row.roots_configuration
            ? link + ": unsafe link: " + link + " (owner nobody) points to /etc/passwd (owner root)"
            : link + ": Permission denied (the run acts as nobody, the owner of tallymon.cfg)";
    const RedirectedRun run = tree.run();
    EXPECT_EQ(run.status, exited_with(75)) << run.error;
    EXPECT_EQ(last_line(run.error), "tallymon: " + reason + "\n");
    const RedirectedRun check = tree.run({"--check"});
    EXPECT_NE(check.output.find("tallymon.cfg:3: avg: " + reason +
                                " (the run stops with 75 \"Path/File access error\")\n"),
              std::string::npos)
        << check.output;
  }
}

}  // namespace
}  // namespace tally::testing
