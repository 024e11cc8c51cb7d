// The true floor for tallymon's job on this machine: the least a program must do to produce
// bulletins of the same sizes from the same tallymon.cfg and USERS.DAT, and no more. It
//   - reads tallymon.cfg from the current directory (the user directory, the output base and
//     whether the SysOp counts) and the day of the run from the system clock in local time;
//   - finds "users.dat" in the user directory whatever the case of its name (one listing);
//   - reads the records from the first counted one in blocks of whole records, up to the first
//     empty name;
//   - adds the ten counters of every record into 32-bit float sums, counts the sexes and adds
//     each age, read directly from two-digit birth fields (and empty or one-digit-month dates)
//     and by a general number reader for any other date, with the century window;
//   - prints the nine console lines of a run;
//   - writes two files of the bulletins' sizes (given, as it knows nothing of their layout),
//     each into a temporary file of a unique name in the target's directory that is synced,
//     renamed over the target, and followed by a sync of the directory: the first file is
//     committed before the second is begun, as tallymon commits its bulletins.
//
//   floor <size of the .ans bulletin> <size of the .asc bulletin> [--count]
//
// It writes <output base>-floor.ans and <output base>-floor.asc, so tallymon's own bulletins
// stay as they are. Plain C library and POSIX calls, linked statically (no dynamic loader to
// start), and no work the job does not need. The benchmark script takes the sizes from a run of
// tallymon on the same data and checks the sizes, and the number of users counted, which
// --count prints on standard error.

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kRecord = 1567;
constexpr int kBlockRecords = 83;  // as tallymon: the whole records that fit 128 KiB

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

struct Sums {
  int male = 0, female = 0;
  float users = 0, minutes = 0, upload_kb = 0, download_kb = 0, uploads = 0, downloads = 0;
  float logons = 0, posts = 0, email = 0, feedback = 0, timebank = 0, age = 0;
};

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}

std::int16_t le16(const unsigned char* p) {
  return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

// The nearest whole number, halves to even (as the default rounding mode rounds), without the
// maths library, so that the floor linked dynamically loads the C library only, as tallymon does.
float nearest(float v) {
  constexpr float kBig = 8388608.0f;  // 2^23: from here on every float is whole
  if (!(std::fabs(v) < kBig)) return v;
  return v >= 0 ? (v + kBig) - kBig : (v - kBig) + kBig;
}

// A general reader for the odd date: the number at the start of a text of up to two characters
// (blanks skipped, sign, point).
float general_number(const unsigned char* text, std::size_t length) {
  char copy[3] = {};
  std::size_t n = 0;
  for (std::size_t i = 0; i < length && i < 2; ++i) {
    if (text[i] != ' ') copy[n++] = static_cast<char>(text[i]);
  }
  return static_cast<float>(std::strtod(copy, nullptr));
}

struct Today {
  int month, year;
};

float age_of(const Today& today, const unsigned char* field) {
  const std::size_t length = field[0] > 8 ? 8 : field[0];
  const unsigned char* t = field + 1;
  if (length == 0) return static_cast<float>(today.year);
  if (length >= 2) {
    const unsigned m1 = t[0] - 48u, m2 = t[1] - 48u, y1 = t[length - 2] - 48u,
                   y2 = t[length - 1] - 48u;
    if (m1 <= 9 && y1 <= 9 && y2 <= 9 && (m2 <= 9 || t[1] == '/' || t[1] == '-')) {
      const int month = m2 <= 9 ? static_cast<int>(m1 * 10 + m2) : static_cast<int>(m1);
      const int age = today.year - static_cast<int>(y1 * 10 + y2) - (today.month < month);
      return static_cast<float>(age < 0 ? age + 100 : age);
    }
  }
  const float month = general_number(t, length);
  const float year = general_number(t + (length >= 2 ? length - 2 : 0), length >= 2 ? 2 : length);
  float age = static_cast<float>(today.year) - year;
  if (static_cast<float>(today.month) < month) age -= 1;
  if (age < 0 || age >= 100) age -= 100 * std::floor(age / 100);
  return age;
}

// Adds one record; false at the empty name that ends the scan.
bool add(Sums& s, const Today& today, const unsigned char* r) {
  if (r[0] == 0) return false;
  s.users += 1;
  s.male += r[404] == 'M';
  s.female += r[404] == 'F';
  s.upload_kb += static_cast<float>(le32(r + 409));
  s.download_kb += static_cast<float>(le32(r + 413));
  s.uploads += le16(r + 423);
  s.downloads += le16(r + 425);
  s.timebank += le16(r + 435);
  s.minutes += static_cast<float>(le32(r + 405));
  s.posts += le16(r + 429);
  s.logons += le16(r + 427);
  s.email += le16(r + 431);
  s.feedback += le16(r + 433);
  s.age += age_of(today, r + 108);
  return true;
}

// The first `count` lines of tallymon.cfg, each cut at its line end, in `lines`.
void read_config(char (*lines)[256], int count) {
  char text[4096];
  const int fd = open("tallymon.cfg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("tallymon.cfg");
  const ssize_t got = read(fd, text, sizeof text - 1);
  if (got < 0) fail("tallymon.cfg");
  close(fd);
  text[got] = '\0';
  char* at = text;
  for (int i = 0; i < count; ++i) {
    const std::size_t n = std::strcspn(at, "\r\n");
    std::snprintf(lines[i], sizeof lines[i], "%.*s", static_cast<int>(n), at);
    at += n;
    if (*at == '\r') ++at;
    if (*at == '\n') ++at;
  }
}

// The user file in `directory`, found whatever the case of its name.
int open_user_file(const char* directory) {
  DIR* dir = opendir(directory);
  if (dir == nullptr) fail(directory);
  char path[4096] = "";
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, "users.dat") == 0) {
      std::snprintf(path, sizeof path, "%s/%s", directory, entry->d_name);
      break;
    }
  }
  closedir(dir);
  if (path[0] == '\0') fail("users.dat");
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path);
  return fd;
}

// Writes `size` bytes holding the figures to `target` (a name in directory `dir`): a temporary
// file of a unique name, synced, renamed over the target, then the directory synced.
void replace(int dir, const char* target, long size, const Sums& s) {
  char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
  if (text == nullptr) fail("malloc");
  std::memset(text, ' ', static_cast<std::size_t>(size));
  const float users = s.users;
  const int n = std::snprintf(
      text, static_cast<std::size_t>(size) + 1,
      "%.0f users %s %.0f %.0f %.0f %.0f %.0f %.3g %.3g %.3g %.0f %.3g %.3g %.0f\r\n", users,
      s.male > s.female ? "Male" : "Female", nearest(s.timebank / users),
      nearest(s.minutes / users), nearest(s.logons / users), nearest(s.age / users),
      nearest(s.download_kb / users), s.posts / users, s.email / users, s.feedback / users,
      nearest(s.upload_kb / users), s.downloads / users, s.uploads / users, s.age);
  if (n >= 0 && n < size) text[n] = ' ';
  char temp[512];
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::snprintf(temp, sizeof temp, ".%s.%d.%lx%x.tmp", target, static_cast<int>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec), attempt);
    fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) fail(temp);
  }
  if (write(fd, text, static_cast<std::size_t>(size)) != size) fail("write");
  if (fsync(fd) != 0) fail("fsync");
  if (close(fd) != 0) fail("close");
  if (renameat(dir, temp, dir, target) != 0) fail("rename");
  if (fsync(dir) != 0) fail("fsync of the directory");
  std::free(text);
}

unsigned char g_block[kBlockRecords * kRecord];

}  // namespace

int main(int argc, char** argv) {
  const bool print_count = argc == 4 && std::strcmp(argv[3], "--count") == 0;
  if (argc != 3 && !print_count) {
    std::fprintf(stderr, "usage: floor <.ans size> <.asc size> [--count]\n");
    return 2;
  }
  char lines[4][256];
  read_config(lines, 4);
  const char* users_dir = lines[1];
  const char* output_base = lines[2];
  const bool sysop = std::strcmp(lines[3], "y") == 0 || std::strcmp(lines[3], "Y") == 0;

  const time_t now = time(nullptr);
  tm local;
  if (localtime_r(&now, &local) == nullptr) fail("localtime");
  const Today today{local.tm_mon + 1, local.tm_year % 100};

  char directory[512];
  std::snprintf(directory, sizeof directory, "%s", users_dir[0] ? users_dir : ".");
  for (char* c = directory; *c; ++c) {
    if (*c == '\\') *c = '/';
  }
  const int fd = open_user_file(directory);
  Sums sums;
  long offset = (sysop ? 1 : 2) * kRecord;
  for (bool going = true; going;) {
    const ssize_t got = pread(fd, g_block, sizeof g_block, offset);
    if (got < 0) fail("pread");
    const long records = (got + kRecord - 1) / kRecord;
    if (got % kRecord != 0) std::memset(g_block + got, 0, records * kRecord - got);
    long i = 0;
    for (; i < records && add(sums, today, g_block + i * kRecord); ++i) {
    }
    going = i == records && got == static_cast<ssize_t>(sizeof g_block);
    offset += got;
  }
  close(fd);

  char console[1024];
  const int console_size = std::snprintf(console, sizeof console,
                                         "- TALLYMON v1.00   by Varnholt\n\nReading config "
                                         "file....\nReading %s\\users.dat file....\n"
                                         "Writing ANSI output file.....\n"
                                         "Writing ASCII output file.....\n\n\nAll done......\n",
                                         users_dir);
  if (write(STDOUT_FILENO, console, static_cast<std::size_t>(console_size)) < 0) fail("write");

  char target[512];
  std::snprintf(target, sizeof target, "%s", output_base);
  char* slash = std::strrchr(target, '/');
  const char* name = slash != nullptr ? slash + 1 : target;
  if (slash != nullptr) *slash = '\0';
  const int dir = open(slash != nullptr ? target : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail("output directory");
  char file[600];
  std::snprintf(file, sizeof file, "%s-floor.ans", name);
  replace(dir, file, std::atol(argv[1]), sums);
  std::snprintf(file, sizeof file, "%s-floor.asc", name);
  replace(dir, file, std::atol(argv[2]), sums);
  close(dir);
  if (print_count) std::fprintf(stderr, "%.0f\n", sums.users);
  return 0;
}
