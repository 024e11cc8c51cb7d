// The key sources on real file descriptors: a pseudo-terminal in raw mode for the terminal
// source, a pipe for redirected standard input.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/key_sources_posix.h"
#include "support/print_key.h"

namespace tally {
namespace {

using Kind = Key::Kind;

// A pseudo-terminal whose terminal side is in raw mode, as the programs put it.
class TerminalKeys : public ::testing::Test {
 protected:
  TerminalKeys() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty";
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  ~TerminalKeys() override {
    if (master >= 0) close(master);
    close(slave);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits (without a time limit that matters) until the terminal side holds `count` bytes.
  void wait_waiting(int count) {
    for (int i = 0; i < 20000; ++i) {
      int waiting = 0;
      ioctl(slave, FIONREAD, &waiting);
      if (waiting >= count) return;
      poll(nullptr, 0, 1);
    }
    ADD_FAILURE() << "bytes did not arrive";
  }
  std::vector<Key> keys(TerminalKeySource& source, int count) {
    std::vector<Key> got;
    for (int i = 0; i < count; ++i) {
      const std::optional<Key> key = source.next_key();
      if (!key) break;
      got.push_back(*key);
    }
    return got;
  }
  int master = -1;
  int slave = -1;
};

TEST_F(TerminalKeys, SequencesAndCharactersAsTyped) {
  TerminalKeySource source(slave);
  type("a\x1b[A\x7f\xC3\xA9\x1b[1;5D\r");
  EXPECT_EQ(keys(source, 6), (std::vector<Key>{byte_key('a'),
                                               {Kind::up, 0},
                                               byte_key(0x08),
                                               byte_key(0x82),
                                               {Kind::ctrl_left, 0},
                                               byte_key(0x0D)}));
}

// Nothing follows a lone Esc: the source stops waiting for the rest of a sequence and delivers
// the Esc key itself.
TEST_F(TerminalKeys, LoneEscIsDeliveredAfterTheWait) {
  TerminalKeySource source(slave);
  type("\x1b");
  EXPECT_EQ(keys(source, 1), std::vector<Key>{byte_key(0x1B)});
  type("x");
  EXPECT_EQ(keys(source, 1), std::vector<Key>{byte_key('x')});
}

TEST_F(TerminalKeys, DiscardDropsKeysWaitingDecodedAndBegun) {
  TerminalKeySource source(slave);
  type("ab");
  EXPECT_EQ(keys(source, 1), std::vector<Key>{byte_key('a')});  // 'b' is decoded and queued
  type("cd\x1b[");
  wait_waiting(4);
  source.discard_pending();
  type("A");  // without the discarded start of the sequence this is only a letter
  EXPECT_EQ(keys(source, 1), std::vector<Key>{byte_key('A')});
}

TEST_F(TerminalKeys, HangUpEndsTheInput) {
  TerminalKeySource source(slave);
  type("z");
  EXPECT_EQ(keys(source, 1), std::vector<Key>{byte_key('z')});
  close(master);
  master = -1;
  EXPECT_EQ(source.next_key(), std::nullopt);
}

TEST(StdinKeys, BytesAreKeysAsTheyStandThenTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string bytes = "a\x1b[A\x7f\r\n\xC3";
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  StdinKeySource source(read_from(fds[0]));
  source.discard_pending();  // a pipe's bytes are input to come, not keys typed ahead
  for (unsigned char b : bytes) {
    EXPECT_EQ(source.next_key(), std::optional<Key>(byte_key(b)));
  }
  EXPECT_EQ(source.next_key(), std::nullopt);
  EXPECT_EQ(source.next_key(), std::nullopt);
  close(fds[0]);
}

}  // namespace
}  // namespace tally
