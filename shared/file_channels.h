#pragma once
/// Numbered file channels: every file a program reads or writes is reached through a channel
/// number from 1 to 255, opened for sequential input, sequential output or record access.
/// Every failure raises a run-time error (see file_errors.h for those of the file system);
/// nothing returns an error code.
///
/// Sequential output never writes into a regular target in place: the file layer (files.h)
/// begins an output file, which the channel's close commits in the target's place, or discards:
/// a discard, or any failure, leaves the previous file exactly as it was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/channel_mode.h"
#include "shared/drive_map.h"
#include "shared/files.h"

namespace tally {

/// What a sequential input channel keeps: the bytes read ahead, the place in them, and where in
/// the file the next bytes are read.
struct InputBuffer {
  std::vector<std::uint8_t> buffer;
  std::uint16_t buffer_count = 0;
  std::uint16_t buffer_position = 0;
  std::int64_t file_position = 0;
  bool at_end = false;
};

/// What a sequential output channel keeps: the bytes waiting, and the output file they go to.
struct OutputFile {
  std::vector<std::uint8_t> buffer;
  std::uint16_t buffer_count = 0;
  std::unique_ptr<PendingOutput> pending;
};

/// What a record-access channel keeps.
struct RecordFile {
  std::uint16_t record_length = 0;
  bool at_end = false;  // a read went past the end
};

/// One open file: what every mode has, and the part of its mode.
struct FileChannel {
  ChannelMode mode = ChannelMode::sequential_input;
  int handle = -1;          // an input's, from the file layer
  std::uint8_t column = 0;  // print column of the text output rules, kept for every mode
  std::string full_path;    // resolved, upper-cased: tells whether a file is open twice
  std::string open_path;    // the file as found, for the words of its failures
  std::int64_t size = -1;   // an input's size at the opening, from its handle; -1: not known
  std::variant<InputBuffer, OutputFile, RecordFile> part;
  InputBuffer& input() { return std::get<InputBuffer>(part); }
  OutputFile& output() { return std::get<OutputFile>(part); }
  RecordFile& records() { return std::get<RecordFile>(part); }
};

/// The channel table of one program run. Index 0 is never used.
struct ChannelTable {
  explicit ChannelTable(Files& files) : layer(files) {}
  /// Releases every channel still open as close_all_channels(CloseMode::discard) does, without
  /// raising: handles are closed, and an output channel's temporary file is removed, so its
  /// target stays as it was.
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;
  Files& layer;
  DriveMap drives;  // drive letters of names; none unless TALLY_DRIVES maps some
  std::array<std::unique_ptr<FileChannel>, 256> channels;
  // The output file committed last, which may still hold its directory so that the next output
  // file there (the second bulletin) is neither walked to nor listed again.
  std::unique_ptr<PendingOutput> last_committed;
  // The name (as open_file_channel is given it) of the input whose owner's authority a run as
  // root takes (tallymon's configuration); empty: none does. The account taken, once it is.
  std::string authority_from;
  std::string acting_as;
};

/// Record length argument meaning "none supplied".
inline constexpr int kNoRecordLength = -1;
/// A byte read that met the end of the text.
inline constexpr int kEndOfFile = -1;

/// Opens `name` as channel `number` in `mode`. The checks come in this order: an empty name
/// (error::bad_file_name_or_number), a name that does not resolve (resolve_file_name), a number
/// outside 1 to 255 (error::bad_file_name_or_number), a number in use (error::file_already_open),
/// a record length outside 1 to 32767 (error::illegal_function_call), a device name
/// (error::device_unavailable), no memory for the buffer (error::out_of_memory), an output path
/// open on another channel (error::file_already_open), then the file system's own failures
/// (error_for_errno, the words the layer gives). The input `table.authority_from` names is opened
/// with open_input's take_owner, and the account taken is kept in `table.acting_as`; from then on
/// the line of a refusal the system gives (EACCES, EPERM) names it.
void open_file_channel(ChannelTable& table, std::string_view name, int number, int record_length,
                       ChannelMode mode);

/// What opening `name` for sequential output would meet, without making, changing or opening
/// for writing any file: the name resolved, its directory found, the target found by the
/// replacement's own walk (links followed only where it follows them, with its words for a step
/// refused) and, by permission checks as this process, the target writable where it is written
/// in place and its directory where it is replaced. A pipe is not opened, so whether a reader
/// waits is not known. Raises the error the open would raise; returns the path of the target.
std::string probe_output_file(ChannelTable& table, std::string_view name);

/// The open channel `number`, or nullptr when the number is not in use (or out of range).
FileChannel* find_channel(ChannelTable& table, int number);

/// The next byte of a sequential input channel, or kEndOfFile; a byte 0x1A ends the text.
int read_channel_byte(ChannelTable& table, int number);

/// Steps back over the byte the last read_channel_byte delivered.
void unread_channel_byte(ChannelTable& table, int number);

/// Appends `bytes` to a sequential output channel: a full buffer (512 bytes, or the length the
/// opening gave) is written in one request before the next byte goes in, so the requests to the
/// file are the same however the bytes are cut into calls.
void write_channel_bytes(ChannelTable& table, int number, std::string_view bytes);

/// Writes the waiting bytes of a sequential output channel in one request.
void flush_channel(ChannelTable& table, int number);

/// Fills `area` with up to `count` consecutive records (one when `count` is less) of a record
/// access channel, from `first_record` on (from 1), each a whole record length long, in one
/// positioned read: the same bytes as reading each record alone. Past the end of the file, the
/// rest of the first record that holds none of the file's bytes reads as zero bytes, which is
/// no error, and the channel is at its end; the records after it are left as they were. Records
/// from the first whose position does not fit 32 bits are left out (error::bad_record_number
/// when that is the first). Returns the number of records in the run.
int read_records(ChannelTable& table, int number, std::int32_t first_record, int count,
                 std::uint8_t* area);

/// Closes each listed channel in order; a number not in use is skipped.
void close_file_channels(ChannelTable& table, std::initializer_list<int> numbers);

/// How close_all_channels treats an output file still open: the normal end commits it, the
/// error and break ends discard it (its target keeps its old bytes).
enum class CloseMode { commit, discard };

/// Closes every open channel. A channel whose close fails has been released before its error is
/// raised, so calling again goes on with the channels still open.
void close_all_channels(ChannelTable& table, CloseMode how = CloseMode::commit);

/// True when any channel is open.
bool any_channel_open(const ChannelTable& table);

}  // namespace tally
