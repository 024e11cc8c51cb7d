// The floor for tallymon's job on this machine: the least a program must do to produce the
// same bulletins from the same USERS.DAT. It reads the file in 1 MiB blocks, sums the same
// fields of every record from the first counted record up to the first empty name, and writes
// two files of the bulletins' sizes, each to a temporary file in the target's directory that is
// synced and renamed over the target; then it syncs the directory once.
//
//   floor <USERS.DAT> <first record> <first target> <size> <second target> <size>
//
// It knows nothing of the bulletins' layout, so the sizes are given; the benchmark script takes
// them from a run of tallymon on the same data and checks that both programs wrote the same
// sizes. Prints the number of users counted. Plain C library and POSIX calls only: no C++
// runtime to start, which is part of the floor.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kRecord = 1567;
constexpr long kBlock = 1L << 20;

struct Sums {
  long long users = 0, male = 0, female = 0, minutes = 0, upload_kb = 0, download_kb = 0;
  long long uploads = 0, downloads = 0, logons = 0, posts = 0, email = 0, feedback = 0;
  long long timebank = 0, age = 0;
};

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}

std::int16_t le16(const unsigned char* p) {
  return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

int two_digits(const unsigned char* p) {
  return (p[0] - '0') * 10 + (p[1] - '0');
}

// Adds one record; false at the empty name that ends the scan.
bool add(Sums& s, const unsigned char* r) {
  if (r[0] == 0) return false;
  ++s.users;
  s.male += r[404] == 'M';
  s.female += r[404] == 'F';
  s.minutes += le32(r + 405);
  s.upload_kb += le32(r + 409);
  s.download_kb += le32(r + 413);
  s.uploads += le16(r + 423);
  s.downloads += le16(r + 425);
  s.logons += le16(r + 427);
  s.posts += le16(r + 429);
  s.email += le16(r + 431);
  s.feedback += le16(r + 433);
  s.timebank += le16(r + 435);
  const int length = r[108] > 8 ? 8 : r[108];
  if (length >= 2) {
    const int age = 26 - two_digits(r + 109 + length - 2) - (12 < two_digits(r + 109) ? 1 : 0);
    s.age += (age % 100 + 100) % 100;
  }
  return true;
}

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

void write_replacing(const char* target, long size, const Sums& s) {
  char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
  if (text == nullptr) fail("malloc");
  std::memset(text, ' ', static_cast<std::size_t>(size));
  const int n =
      std::snprintf(text, static_cast<std::size_t>(size) + 1,
                    "%lld users %lld %lld %lld %lld %lld %lld %lld %lld\r\n", s.users, s.logons,
                    s.minutes, s.upload_kb, s.download_kb, s.posts, s.email, s.feedback, s.age);
  if (n >= 0 && n < size) text[n] = ' ';
  char temp[4096];
  std::snprintf(temp, sizeof temp, "%s.tmp", target);
  const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail(temp);
  if (write(fd, text, static_cast<std::size_t>(size)) != size) fail("write");
  if (fsync(fd) != 0) fail("fsync");
  if (close(fd) != 0) fail("close");
  if (rename(temp, target) != 0) fail("rename");
  std::free(text);
}

void sync_directory_of(const char* target) {
  char directory[4096];
  std::snprintf(directory, sizeof directory, "%s", target);
  char* slash = std::strrchr(directory, '/');
  if (slash == nullptr) {
    std::strcpy(directory, ".");
  } else {
    *slash = '\0';
  }
  const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) fail(directory);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: floor USERS.DAT first-record target size target size\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(argv[1]);
  // Whole records per block, so that no record straddles two reads.
  const long block = kBlock / kRecord * kRecord;
  auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(block)));
  if (buffer == nullptr) fail("malloc");
  Sums sums;
  long offset = (std::atol(argv[2]) - 1) * kRecord;
  for (bool going = true; going;) {
    const ssize_t got = pread(fd, buffer, static_cast<std::size_t>(block), offset);
    if (got < 0) fail("pread");
    if (got < block) std::memset(buffer + got, 0, static_cast<std::size_t>(block - got));
    for (long at = 0; going && at < block; at += kRecord) going = add(sums, buffer + at);
    if (got == 0) going = false;
    offset += block;
  }
  close(fd);
  write_replacing(argv[3], std::atol(argv[4]), sums);
  write_replacing(argv[5], std::atol(argv[6]), sums);
  sync_directory_of(argv[5]);
  std::printf("%lld\n", sums.users);
  return 0;
}
