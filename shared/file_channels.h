#pragma once
/// Numbered file channels: every file a program reads or writes is reached through a channel
/// number from 1 to 255, opened for sequential input, sequential output or record access.
/// Every failure raises the run-time error of the failure tables; nothing returns an error code.
///
/// Sequential output never writes into the target in place: the bytes go to a temporary file in
/// the target's directory, which the close syncs and renames over the target, so a failure leaves
/// the previous file exactly as it was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/file_system.h"

namespace tally {

enum class ChannelMode { sequential_input = 1, sequential_output = 2, record_access = 4 };

/// One open file.
struct FileChannel {
  ChannelMode mode = ChannelMode::sequential_input;
  int handle = -1;
  std::uint16_t record_length = 0;  // record access: the record size; sequential: buffer size
  std::vector<std::uint8_t> buffer;
  std::uint16_t buffer_count = 0;
  std::uint16_t buffer_position = 0;
  std::int32_t current_record = 0;
  bool at_end = false;
  bool truncate_pending = false;
  std::uint8_t column = 0;  // print column of the text output rules
  std::uint8_t width = 255;
  std::string full_path;  // resolved, upper-cased: tells whether a file is open twice
  std::string open_path;  // the path the file system was asked for (the target)
  std::string temp_path;  // sequential output: the temporary file written in its place
};

/// The channel table of one program run. Index 0 is never used.
struct ChannelTable {
  explicit ChannelTable(FileSystem& fs) : file_system(&fs) {}
  /// Releases every channel still open without committing anything: handles are closed, and an
  /// output channel's temporary file is removed, so its target stays as it was.
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;
  FileSystem* file_system;
  std::array<std::unique_ptr<FileChannel>, 256> channels;
};

/// Record length argument meaning "none supplied".
inline constexpr int kNoRecordLength = -1;
/// A byte read that met the end of the text.
inline constexpr int kEndOfFile = -1;

/// Opens `name` as channel `number` in `mode`, checking the arguments in the fixed order
/// (52, 68, 64, 55, 5, 7, then 55 for an output path open elsewhere, then the file system).
void open_file_channel(ChannelTable& table, std::string_view name, int number, int record_length,
                       ChannelMode mode);

/// The open channel `number`, or nullptr when the number is not in use (or out of range).
FileChannel* find_channel(ChannelTable& table, int number);

/// The next byte of a sequential input channel, or kEndOfFile; a byte 0x1A ends the text.
int read_channel_byte(ChannelTable& table, int number);

/// Steps back over the byte the last read_channel_byte delivered.
void unread_channel_byte(ChannelTable& table, int number);

/// Appends one byte to a sequential output channel (a full 512-byte buffer is flushed first).
void write_channel_byte(ChannelTable& table, int number, std::uint8_t byte);

/// Writes the waiting bytes of a sequential output channel in one request.
void flush_channel(ChannelTable& table, int number);

/// Fills `area` with record `record_number` (from 1) of a record access channel: one positioned
/// read straight into the area, zero bytes past the end of the file.
void read_record(ChannelTable& table, int number, std::int32_t record_number, std::uint8_t* area,
                 std::size_t length);

/// Closes each listed channel in order; a number not in use is skipped.
void close_file_channels(ChannelTable& table, std::initializer_list<int> numbers);

/// Closes every open channel. A channel whose close fails has been released before its error is
/// raised, so calling again goes on with the channels still open.
void close_all_channels(ChannelTable& table);

/// True when any channel is open.
bool any_channel_open(const ChannelTable& table);

/// What a channel was doing when the file system failed.
enum class FileStep {
  opening,  // finding, opening or creating the file
  reading,  // a read of bytes or of a record
  writing,  // a write, the sync, close or rename that commits written bytes
};

/// Maps the errno of a failed file-system call (positive, e.g. ENOENT) in `step` of a channel of
/// `mode` to the run-time error number of the failure tables. The one table of the program.
int error_for_errno(int errno_value, ChannelMode mode, FileStep step);

/// The same for an opening (`during_open`) or a read (otherwise).
int error_for_errno(int errno_value, ChannelMode mode, bool during_open);

}  // namespace tally
