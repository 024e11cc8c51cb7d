// Writes sample data for trying tallymon: a USERS.DAT of fictional users and a tallymon.cfg that
// reads it, both into a given directory.
//
//   make_sample_data <directory> [users]
//
// The users are made from a fixed seed, so every run writes the same bytes. Record 1 is empty
// (the board keeps it for itself), record 2 is the SysOp, records 3 on are the callers; the file
// ends after the last user. Only the fields tallymon reads are filled; every other byte is 0.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

#include "shared/user_record.h"

namespace {

using tally::kUserRecordLength;
namespace field = tally::user_field;

constexpr long kDefaultUsers = 150;
constexpr std::uint32_t kSeed = 19940715;

// Code page 437 spellings: 0x94 is o with diaeresis, 0x82 e with acute, 0x89 e with diaeresis.
constexpr std::string_view kFirstNames[] = {
    "Alice",  "Ben",    "Carla",    "Dmitri",   "Elena",  "Frank",   "Grace", "Hiro",
    "Ingrid", "Jamal",  "Kate",     "Luis",     "Maya",   "Nils",    "Olga",  "Pete",
    "Quinn",  "Rosa",   "Sam",      "Tanya",    "Umar",   "Vera",    "Walt",  "Xenia",
    "Yusuf",  "Zo\x89", "Bj\x94rn", "Ren\x82",  "Marcus", "Heather", "Tom",   "Linda",
    "Gary",   "Wendy",  "Doug",     "Kimberly", "Ray",    "Sheila",  "Stan",  "Brenda"};
constexpr std::string_view kLastNames[] = {
    "Abernathy", "Baker",     "Castillo", "Dunmore",   "Eriksen",   "Fairweather", "Gallo",
    "Hargreave", "Ivanova",   "Jansen",   "Kowalski",  "Lindqvist", "Moreau",      "Nakamura",
    "Okafor",    "Pemberton", "Quist",    "Rasmussen", "Sorensen",  "Thibodeaux",  "Underhill",
    "Vasquez",   "Whitlock",  "Yamada",   "Zielinski", "M\x81ller", "Brennan",     "Doyle"};
// Some callers go by a handle only, as on many boards.
constexpr std::string_view kHandles[] = {
    "Night Owl",    "The Wanderer", "Modem Mike", "Phreak Show",  "Silicon Sam",
    "Lord Baud",    "Captain Zero", "Dial Tone",  "Byte Bandit",  "Sysop Wannabe",
    "Carrier Lost", "Ansi Artist",  "Packet Rat", "Ctrl-Alt-Del", "Mr. Xmodem"};

// Uniform in [low, high], from the generator's raw output so the bytes are the same with every
// standard library (the library's distributions are not specified bit for bit).
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : engine_(seed) {}
  long between(long low, long high) {
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<long>(engine_() % span);
  }
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <std::size_t N>
  std::string_view pick(const std::string_view (&items)[N]) {
    return items[static_cast<std::size_t>(between(0, N - 1))];
  }

 private:
  std::mt19937 engine_;
};

using Record = std::array<std::uint8_t, kUserRecordLength>;

void put_text(Record& record, std::size_t offset, std::size_t size, std::string_view text) {
  const std::size_t count = std::min(text.size(), size - 1);
  record[offset] = static_cast<std::uint8_t>(count);
  std::memcpy(record.data() + offset + 1, text.data(), count);
}

void put_32(Record& record, std::size_t offset, long value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void put_16(Record& record, std::size_t offset, long value) {
  const auto bits = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<std::uint8_t>(bits);
  record[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

std::string two_digits(long value) {
  const long v = value % 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// Birth dates as callers typed them: mostly "MM/DD/YY", some "M/D/YY" or "MM-DD-YY", a few left
// empty.
std::string birth_date(Draw& draw) {
  if (draw.chance(3)) return "";
  const long month = draw.between(1, 12);
  const long day = draw.between(1, 28);
  const long year = draw.between(1942, 2008);
  const int style = static_cast<int>(draw.between(1, 10));
  if (style <= 7) return two_digits(month) + "/" + two_digits(day) + "/" + two_digits(year);
  if (style <= 9) {
    return std::to_string(month) + "/" + std::to_string(day) + "/" + two_digits(year);
  }
  return two_digits(month) + "-" + two_digits(day) + "-" + two_digits(year);
}

std::string user_name(Draw& draw) {
  if (draw.chance(15)) return std::string(draw.pick(kHandles));
  return std::string(draw.pick(kFirstNames)) + " " + std::string(draw.pick(kLastNames));
}

// A caller's counters. A few heavy users pull the averages up, as on a real board. No figure
// that is averaged to a whole number exceeds 30,000, so every average fits the bulletins
// whatever the number of users.
Record caller(Draw& draw) {
  Record r{};
  put_text(r, field::user_name, field::user_name_size, user_name(draw));
  put_text(r, field::birth_date, field::birth_date_size, birth_date(draw));
  const int sex_roll = static_cast<int>(draw.between(1, 100));
  r[field::sex] = sex_roll <= 68 ? 'M' : sex_roll <= 97 ? 'F' : ' ';
  const bool heavy = draw.chance(8);
  const long logons = heavy ? draw.between(400, 1500) : draw.between(1, 250);
  put_16(r, field::logons, logons);
  put_32(r, field::minutes_online, logons * draw.between(8, 20));
  put_32(r, field::upload_kb, heavy ? draw.between(2000, 30000) : draw.between(0, 900));
  put_32(r, field::download_kb, logons * draw.between(2, 20));
  put_16(r, field::uploads, heavy ? draw.between(20, 600) : draw.between(0, 12));
  put_16(r, field::downloads, logons / 2 + draw.between(0, 30));
  put_16(r, field::posts, heavy ? draw.between(100, 2500) : draw.between(0, 40));
  put_16(r, field::email_sent, draw.between(0, heavy ? 900 : 60));
  put_16(r, field::feedback_sent, draw.between(0, 6));
  put_16(r, field::timebank_minutes, draw.chance(30) ? draw.between(1, 240) : 0);
  return r;
}

Record sysop() {
  Record r{};
  put_text(r, field::user_name, field::user_name_size, "Harbour Master");
  put_text(r, field::birth_date, field::birth_date_size, "03/14/71");
  r[field::sex] = 'M';
  put_32(r, field::minutes_online, 29800);
  put_32(r, field::upload_kb, 28750);
  put_32(r, field::download_kb, 9600);
  put_16(r, field::uploads, 9400);
  put_16(r, field::downloads, 310);
  put_16(r, field::logons, 8200);
  put_16(r, field::posts, 5100);
  put_16(r, field::email_sent, 7300);
  put_16(r, field::feedback_sent, 0);
  put_16(r, field::timebank_minutes, 0);
  return r;
}

bool write_users(const std::string& path, long users) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const Record empty{};
  const auto write = [&out](const Record& record) {
    out.write(reinterpret_cast<const char*>(record.data()), kUserRecordLength);
  };
  write(empty);
  if (users >= 1) write(sysop());
  Draw draw(kSeed);
  for (long u = 2; u <= users; ++u) write(caller(draw));
  out.close();
  return static_cast<bool>(out);
}

// The six lines tallyset would write, each ending in CR LF: the board's name, the directory of
// USERS.DAT (here the current one), the bulletins' name without extension, SysOp included?,
// pause at the end?, and the colours: border, header, name, text, information, background.
bool write_config(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "Harbour Lights BBS\r\n"
         ".\r\n"
         "average\r\n"
         "n\r\n"
         "y\r\n"
         "11, 14, 15, 7, 10, 1\r\n";
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: make_sample_data <directory> [users]\n";
    return 2;
  }
  const std::string directory = argv[1];
  long users = kDefaultUsers;
  if (argc == 3) {
    char* end = nullptr;
    errno = 0;
    users = std::strtol(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || users < 0) {
      std::cerr << "make_sample_data: the number of users must be a whole number, 0 or more\n";
      return 2;
    }
  }
  const std::string users_path = directory + "/USERS.DAT";
  const std::string config_path = directory + "/tallymon.cfg";
  if (!write_users(users_path, users)) {
    std::cerr << "make_sample_data: cannot write " << users_path << ": " << std::strerror(errno)
              << "\n";
    return 1;
  }
  if (!write_config(config_path)) {
    std::cerr << "make_sample_data: cannot write " << config_path << ": " << std::strerror(errno)
              << "\n";
    return 1;
  }
  std::cout << "Wrote " << users_path << " (" << users << " users) and " << config_path << "\n";
  return 0;
}
