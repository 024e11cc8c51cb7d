#pragma once
// Test fixtures for the statistics generator: USERS.DAT records built byte by byte, a
// tallymon.cfg in six CR LF lines, and a run of the generator in a directory.

#include <cstdint>
#include <string>
#include <vector>

#include "shared/files.h"
#include "shared/program_end.h"
#include "support/temp_dir.h"
#include "tallymon/run.h"

namespace tally::testing {

// The plain transcript of a complete run of tallymon whose user file lies in the current
// directory (line 2 of the configuration is ".").
inline constexpr char kCompleteRunTranscript[] =
    "- TALLYMON v1.00   by Varnholt\n"
    "\n"
    "Reading config file....\n"
    "Reading .\\users.dat file....\n"
    "Writing ANSI output file.....\n"
    "Writing ASCII output file.....\n"
    "\n"
    "\n"
    "All done......\n";

/// The fields of one user as the scan reads them.
struct User {
  std::string name;
  std::string birth_date;
  char sex = 'M';
  std::int32_t minutes_online = 0;
  std::int32_t upload_kb = 0;
  std::int32_t download_kb = 0;
  std::int16_t uploads = 0;
  std::int16_t downloads = 0;
  std::int16_t logons = 0;
  std::int16_t posts = 0;
  std::int16_t email_sent = 0;
  std::int16_t feedback_sent = 0;
  std::int16_t timebank_minutes = 0;
};

inline void put_le(std::string& bytes, std::size_t offset, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

/// One 1567-byte record. The unused areas hold 0x5A so that reading them by mistake shows.
inline std::string user_record(const User& u) {
  std::string r(1567, '\x5A');
  r[0] = static_cast<char>(u.name.size());  // 0: name length, then up to 36 bytes
  r.replace(1, 36, std::string(36, '\0'));
  r.replace(1, u.name.size(), u.name);
  r[108] = static_cast<char>(u.birth_date.size());  // 108: birth date length, up to 8 bytes
  r.replace(109, 8, std::string(8, '\0'));
  r.replace(109, u.birth_date.size(), u.birth_date);
  r[404] = u.sex;                                                     // 404: sex
  put_le(r, 405, static_cast<std::uint32_t>(u.minutes_online), 4);    // 405: minutes online
  put_le(r, 409, static_cast<std::uint32_t>(u.upload_kb), 4);         // 409: kilobytes up
  put_le(r, 413, static_cast<std::uint32_t>(u.download_kb), 4);       // 413: kilobytes down
  put_le(r, 423, static_cast<std::uint16_t>(u.uploads), 2);           // 423: files up
  put_le(r, 425, static_cast<std::uint16_t>(u.downloads), 2);         // 425: files down
  put_le(r, 427, static_cast<std::uint16_t>(u.logons), 2);            // 427: logons
  put_le(r, 429, static_cast<std::uint16_t>(u.posts), 2);             // 429: posts
  put_le(r, 431, static_cast<std::uint16_t>(u.email_sent), 2);        // 431: e-mail sent
  put_le(r, 433, static_cast<std::uint16_t>(u.feedback_sent), 2);     // 433: feedback sent
  put_le(r, 435, static_cast<std::uint16_t>(u.timebank_minutes), 2);  // 435: time bank
  return r;
}

/// A USERS.DAT: record 1 (never read, filled with 0x5A) and then one record per user.
inline std::string user_file(const std::vector<User>& users) {
  std::string bytes(1567, '\x5A');
  for (const User& u : users) bytes += user_record(u);
  return bytes;
}

/// The eleven values of tallymon.cfg, the colour line written as one text.
struct ConfigLines {
  std::string bbs_name = "My BBS";
  std::string users_dir = ".";
  std::string output_base = "out";
  std::string include_sysop = "y";
  std::string pause_at_end = "y";
  std::string colors = "4, 14, 15, 7, 11, 1";
};

// `count` users with ordinary figures that vary from user to user.
inline std::vector<User> some_users(int count) {
  std::vector<User> users;
  for (int i = 0; i < count; ++i) {
    User u;
    u.name = "Caller " + std::to_string(i);
    u.birth_date = "06/01/70";
    u.sex = i % 3 == 0 ? 'F' : 'M';
    u.minutes_online = 100 + i % 900;
    u.upload_kb = i % 500;
    u.download_kb = 50 + i % 700;
    u.uploads = static_cast<std::int16_t>(i % 7);
    u.downloads = static_cast<std::int16_t>(i % 11);
    u.logons = static_cast<std::int16_t>(1 + i % 200);
    u.posts = static_cast<std::int16_t>(i % 13);
    u.email_sent = static_cast<std::int16_t>(i % 5);
    u.feedback_sent = static_cast<std::int16_t>(i % 2);
    u.timebank_minutes = static_cast<std::int16_t>(i % 30);
    users.push_back(u);
  }
  return users;
}

inline std::string config_text(const ConfigLines& c) {
  return c.bbs_name + "\r\n" + c.users_dir + "\r\n" + c.output_base + "\r\n" + c.include_sysop +
         "\r\n" + c.pause_at_end + "\r\n" + c.colors + "\r\n";
}

/// What a run of tallymon in `dir` reads: `config` with no pause at the end and the bulletins
/// avg.ans and avg.asc, and a USERS.DAT of three users.
inline void write_generator_inputs(const TempDir& dir, ConfigLines config = {}) {
  config.pause_at_end = "n";
  config.output_base = "avg";
  write_file(dir.file("tallymon.cfg"), config_text(config));
  write_file(dir.file("USERS.DAT"), user_file(some_users(3)));
}

/// A USERS.DAT of two users: the SysOp (10 logons) and one caller (20 logons).
inline std::string sysop_and_caller_file() {
  User sysop;
  sysop.name = "Sysop";
  sysop.logons = 10;
  User caller;
  caller.name = "Caller";
  caller.logons = 20;
  return user_file({sysop, caller});
}

/// A board whose USERS.DAT holds the SysOp alone, with `config` as its tallymon.cfg.
inline void write_sysop_only_board(const TempDir& dir, const ConfigLines& config = {}) {
  write_file(dir.file("tallymon.cfg"), config_text(config));
  User sysop;
  sysop.name = "Sysop";
  write_file(dir.file("USERS.DAT"), user_file({sysop}));
}

/// A board that counts no user: the SysOp is left out and is the only user in USERS.DAT.
inline void write_board_counting_no_user(const TempDir& dir) {
  ConfigLines c;
  c.include_sysop = "n";
  write_sysop_only_board(dir, c);
}

/// Runs the generator in `dir` (console without presenter, nobody watching) with the date
/// `date`; returns the exit status. The console is left in `rt` for the caller to look at.
inline int run_generator(Program& program, const std::string& dir, const std::string& date) {
  ScopedCurrentDir here(dir);
  return exit_status(
      run_program(program, [&](Program& p) { run_tallymon(p.console, p.files, date); }));
}

}  // namespace tally::testing
