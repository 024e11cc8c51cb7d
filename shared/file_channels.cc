#include "shared/file_channels.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "shared/file_errors.h"
#include "shared/file_names.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

constexpr int kLastChannel = 255;
constexpr int kMaxRecordLength = 32767;
constexpr std::size_t kSequentialBufferSize = 512;
constexpr std::uint16_t kDefaultRecordLength = 128;
constexpr std::uint8_t kCtrlZ = 0x1A;

// Raises the error kErrnoTable gives for a call on `path` that failed, at the caller's place.
[[noreturn]] void raise_for(long negative_errno, ChannelMode mode, FileStep step,
                            const std::string& path, const char* file = __builtin_FILE(),
                            unsigned line = __builtin_LINE()) {
  const int errno_value = static_cast<int>(-negative_errno);
  raise_file_error_at(error_for_errno(errno_value, mode, step), location_of(file, line), path,
                      errno_value);
}

// Raises 75 for the file at `path`, which the file system refused for the reason given in words.
[[noreturn]] void raise_refused(const std::string& path, std::string reason,
                                const char* file = __builtin_FILE(),
                                unsigned line = __builtin_LINE()) {
  raise_file_error_for(error::path_file_access_error, path, std::move(reason), file, line);
}

// A write that failed: the error number, and the errno where the file system gave one.
struct WriteFailure {
  int number = 0;  // 0: no failure
  int errno_value = 0;
};

FileChannel& channel_in_mode(ChannelTable& table, int number, ChannelMode mode) {
  FileChannel* channel = find_channel(table, number);
  if (channel == nullptr) raise_runtime_error(error::bad_file_name_or_number);
  if (channel->mode != mode) raise_runtime_error(error::bad_file_mode);
  return *channel;
}

// Raises the failure the file layer described: a refusal in its words, else the error of the
// errno for the path it names.
[[noreturn]] void raise_failure(long r, ChannelMode mode, FileStep step, const FileFailure& failure,
                                const char* file = __builtin_FILE(),
                                unsigned line = __builtin_LINE()) {
  if (!failure.refusal.empty()) raise_refused(failure.path, failure.refusal, file, line);
  raise_for(r, mode, step, failure.path, file, line);
}

// Opens the input at `path`; with `take_owner` a run as root takes its owner's authority, and
// the account taken goes to `acting_as`.
void open_for_input(Files& files, FileChannel& channel, const std::string& path, bool take_owner,
                    std::string& acting_as) {
  InputOpening opening;
  opening.take_owner = take_owner;
  const int handle = files.open_input(path, opening);
  if (!opening.account.empty()) acting_as = opening.account;
  if (handle == -kNoSuchFile) raise_file_error(error::file_not_found, opening.path, ENOENT);
  if (handle == -kNotRegularFile) raise_refused(opening.path, "not a regular file");
  if (handle < 0)
    raise_failure(handle, channel.mode, FileStep::opening, {opening.path, opening.refusal});
  channel.handle = handle;
  channel.open_path = opening.path;
  channel.size = opening.size;
}

// A refusal the system gave (EACCES, EPERM) after the run took another account's authority
// says whose authority it was.
void name_authority(const ChannelTable& table, RuntimeError& failure) {
  const ErrorCause& cause = failure.cause();
  if (table.acting_as.empty() || (cause.errno_value != EACCES && cause.errno_value != EPERM))
    return;
  ErrorCause named = cause;
  named.errno_value = 0;
  named.reason = std::string(std::strerror(cause.errno_value)) + " (the run acts as " +
                 table.acting_as + ", the owner of " + table.authority_from + ")";
  failure = RuntimeError(failure.number(), failure.where(), std::move(named));
}

// Calls `step`; a run-time error it raises names the run's authority where it is one's refusal.
template <class Step>
auto naming_authority(const ChannelTable& table, Step step) {
  try {
    return step();
  } catch (RuntimeError& failure) {
    name_authority(table, failure);
    throw;
  }
}

// Begins the output file at `path` beside the one committed last.
void open_for_output(ChannelTable& table, FileChannel& channel, const std::string& path) {
  FileFailure failure;
  OutputFile& out = channel.output();
  const int r =
      table.layer.begin_output(path, std::move(table.last_committed), out.pending, failure);
  if (r < 0) raise_failure(r, channel.mode, FileStep::opening, failure);
  channel.open_path = out.pending->path;
}

// `name` resolved to a path; what failed is the named drive, or else the current directory.
ResolvedName resolved_name(const ChannelTable& table, std::string_view name, ChannelMode mode) {
  ResolvedName resolved;
  FileFailure failure;
  const int r = table.layer.resolve(name, table.drives, resolved, failure);
  if (r < 0) raise_for(r, mode, FileStep::opening, failure.path);
  return resolved;
}

// A channel in `mode` with its buffer: the record length of record access; the buffer's size of
// sequential input and output. `key` tells whether the file is open twice.
std::unique_ptr<FileChannel> new_channel(ChannelMode mode, int record_length,
                                         const std::string& key) {
  try {
    auto channel = std::make_unique<FileChannel>();
    std::size_t size =
        mode == ChannelMode::record_access ? kDefaultRecordLength : kSequentialBufferSize;
    if (record_length != kNoRecordLength) size = static_cast<std::size_t>(record_length);
    switch (mode) {
      case ChannelMode::sequential_input:
        channel->part.emplace<InputBuffer>().buffer.resize(size);
        break;
      case ChannelMode::sequential_output:
        channel->part.emplace<OutputFile>().buffer.resize(size);
        break;
      case ChannelMode::record_access:
        channel->part.emplace<RecordFile>().record_length = static_cast<std::uint16_t>(size);
        break;
    }
    channel->full_path = key;
    channel->mode = mode;
    return channel;
  } catch (const std::bad_alloc&) {
    raise_runtime_error(error::out_of_memory);
  }
}

// An output path open on another channel is refused.
void refuse_output_open_twice(const ChannelTable& table, const FileChannel& channel) {
  for (int other = 1; other <= kLastChannel; ++other) {
    const FileChannel* open = table.channels[other].get();
    if (open != nullptr && open->full_path == channel.full_path)
      raise_file_error(error::file_already_open, open->open_path, 0);
  }
}

// Opens the file at `path` as the channel's mode asks. The input `table.authority_from` names
// takes its owner's authority.
void open_in_mode(ChannelTable& table, FileChannel& channel, std::string_view name,
                  const std::string& path) {
  const bool takes_owner = !table.authority_from.empty() && name == table.authority_from;
  naming_authority(table, [&] {
    if (channel.mode == ChannelMode::sequential_output) {
      open_for_output(table, channel, path);
    } else {
      // Record access only ever reads: the user file is the board's, never written or made.
      open_for_input(table.layer, channel, path, takes_owner, table.acting_as);
    }
  });
}

// Writes the waiting bytes in one request; the waiting count is 0 whether it fails or not.
WriteFailure write_waiting(FileChannel& channel) {
  OutputFile& out = channel.output();
  if (out.buffer_count == 0) return {};
  const std::size_t waiting = out.buffer_count;
  out.buffer_count = 0;
  const long stored = out.pending->write(out.buffer.data(), waiting);
  if (stored < 0) {
    const int errno_value = static_cast<int>(-stored);
    return {error_for_errno(errno_value, channel.mode, FileStep::writing), errno_value};
  }
  // A short write is the file system's way of saying there is no more room.
  if (static_cast<std::size_t>(stored) < waiting) return {error::disk_full, ENOSPC};
  return {};
}

// Gives up a channel: its number is free, and an output file's temporary file is gone, its
// target as it was before the opening.
void discard_channel(Files& files, std::unique_ptr<FileChannel> channel) {
  if (channel->handle >= 0) files.close(channel->handle);
}

// Closes channel `number`, which is open, committing or discarding an output file. The number
// is free before anything can fail.
void close_channel(ChannelTable& table, int number, CloseMode how) {
  std::unique_ptr<FileChannel> channel = std::move(table.channels[number]);
  if (channel->mode != ChannelMode::sequential_output) {
    const int r = table.layer.close(channel->handle);
    if (r < 0) raise_for(r, channel->mode, FileStep::reading, channel->open_path);
    return;
  }
  if (how == CloseMode::discard) return;
  const ErrorLocation here = location_of(__builtin_FILE(), __builtin_LINE());
  const WriteFailure failure = write_waiting(*channel);
  if (failure.number != 0)
    raise_file_error_at(failure.number, here, channel->open_path, failure.errno_value);
  const int r = channel->output().pending->commit();
  // Every step of the commit is told as the target's: the temporary file is the channel's own
  // affair. A committed output file is kept for the next one beside it.
  if (r < 0) raise_for(r, ChannelMode::sequential_output, FileStep::writing, channel->open_path);
  table.last_committed = std::move(channel->output().pending);
}

}  // namespace

ChannelTable::~ChannelTable() {
  for (std::unique_ptr<FileChannel>& channel : channels) {
    if (channel != nullptr) discard_channel(layer, std::move(channel));
  }
}

std::string probe_output_file(ChannelTable& table, std::string_view name) {
  constexpr ChannelMode mode = ChannelMode::sequential_output;
  if (name.empty()) raise_runtime_error(error::bad_file_name_or_number);
  if (is_device_name(name)) raise_file_error(error::device_unavailable, std::string(name), 0);
  // Resolved as the opening resolves it, with its words for a drive or directory that fails.
  const ResolvedName resolved = resolved_name(table, name, mode);
  FileFailure failure;
  const int r = table.layer.probe_output(resolved.path, failure);
  if (r < 0) naming_authority(table, [&] { raise_failure(r, mode, FileStep::opening, failure); });
  return failure.path;
}

void open_file_channel(ChannelTable& table, std::string_view name, int number, int record_length,
                       ChannelMode mode) {
  if (name.empty()) raise_runtime_error(error::bad_file_name_or_number);
  const bool device = is_device_name(name);
  ResolvedName resolved;
  if (!device) resolved = resolved_name(table, name, mode);
  if (number <= 0 || number > kLastChannel) raise_runtime_error(error::bad_file_name_or_number);
  if (table.channels[number] != nullptr) raise_runtime_error(error::file_already_open);
  // The length is a 16-bit signed value; anything beyond it is no length at all.
  if (record_length != kNoRecordLength && (record_length <= 0 || record_length > kMaxRecordLength))
    raise_runtime_error(error::illegal_function_call);
  if (device) raise_file_error(error::device_unavailable, std::string(name), 0);
  std::unique_ptr<FileChannel> channel = new_channel(mode, record_length, resolved.key);
  if (mode == ChannelMode::sequential_output) refuse_output_open_twice(table, *channel);
  open_in_mode(table, *channel, name, resolved.path);
  table.channels[number] = std::move(channel);
}

FileChannel* find_channel(ChannelTable& table, int number) {
  if (number < 1 || number > kLastChannel) return nullptr;
  return table.channels[number].get();
}

int read_channel_byte(ChannelTable& table, int number) {
  FileChannel& channel = channel_in_mode(table, number, ChannelMode::sequential_input);
  InputBuffer& in = channel.input();
  if (in.at_end) return kEndOfFile;
  if (in.buffer_position >= in.buffer_count) {
    const long count =
        table.layer.read_at(channel.handle, in.buffer.data(), in.buffer.size(), in.file_position);
    if (count < 0) raise_for(count, channel.mode, FileStep::reading, channel.open_path);
    in.file_position += count;
    in.buffer_count = static_cast<std::uint16_t>(count);
    in.buffer_position = 0;
    if (count == 0) {
      in.at_end = true;
      return kEndOfFile;
    }
  }
  const std::uint8_t byte = in.buffer[in.buffer_position];
  if (byte == kCtrlZ) {
    // The text ends at its first Ctrl-Z; the position stays on it.
    in.at_end = true;
    return kEndOfFile;
  }
  ++in.buffer_position;
  return byte;
}

void unread_channel_byte(ChannelTable& table, int number) {
  FileChannel& channel = channel_in_mode(table, number, ChannelMode::sequential_input);
  InputBuffer& in = channel.input();
  if (in.buffer_position > 0) --in.buffer_position;
}

void write_channel_bytes(ChannelTable& table, int number, std::string_view bytes) {
  while (!bytes.empty()) {
    OutputFile& out = channel_in_mode(table, number, ChannelMode::sequential_output).output();
    if (out.buffer_count == out.buffer.size()) flush_channel(table, number);
    const std::size_t run = std::min(bytes.size(), out.buffer.size() - out.buffer_count);
    std::memcpy(out.buffer.data() + out.buffer_count, bytes.data(), run);
    out.buffer_count += run;
    bytes.remove_prefix(run);
  }
}

void flush_channel(ChannelTable& table, int number) {
  FileChannel& channel = channel_in_mode(table, number, ChannelMode::sequential_output);
  const WriteFailure failure = write_waiting(channel);
  if (failure.number != 0) {
    const std::string path = channel.open_path;
    discard_channel(table.layer, std::move(table.channels[number]));
    raise_file_error(failure.number, path, failure.errno_value);
  }
}

int read_records(ChannelTable& table, int number, std::int32_t first_record, int count,
                 std::uint8_t* area) {
  if (first_record <= 0) raise_runtime_error(error::bad_record_number);
  FileChannel& channel = channel_in_mode(table, number, ChannelMode::record_access);
  RecordFile& rec = channel.records();
  const std::int64_t length = rec.record_length;
  const std::int64_t position = (static_cast<std::int64_t>(first_record) - 1) * length;
  constexpr std::int64_t kLastPosition = std::numeric_limits<std::int32_t>::max();
  if (position > kLastPosition) raise_runtime_error(error::bad_record_number);
  const std::int64_t fitting = (kLastPosition - position) / length + 1;
  const auto records = static_cast<int>(std::min<std::int64_t>(std::max(count, 1), fitting));
  const auto size = static_cast<std::size_t>(records * length);
  const long count_read = table.layer.read_at(channel.handle, area, size, position);
  if (count_read == -EINVAL || count_read == -EOVERFLOW) {
    raise_runtime_error(error::bad_record_number);
  }
  if (count_read < 0) raise_for(count_read, channel.mode, FileStep::reading, channel.open_path);
  const auto got = static_cast<std::size_t>(count_read);
  if (got < size) {
    // Zero bytes to the end of the first record that holds none of the file: a reader stops at
    // the first missing record, so the rest of the area is never read and is left as it was.
    const auto record_length = static_cast<std::size_t>(length);
    const std::size_t holding = (got + record_length - 1) / record_length;  // a part counts
    const std::size_t zeroed = std::min(size, (holding + 1) * record_length);
    std::memset(area + got, 0, zeroed - got);
    rec.at_end = true;
  }
  return records;
}

void close_file_channels(ChannelTable& table, std::initializer_list<int> numbers) {
  for (int number : numbers) {
    if (find_channel(table, number) != nullptr)
      naming_authority(table, [&] { close_channel(table, number, CloseMode::commit); });
  }
}

void close_all_channels(ChannelTable& table, CloseMode how) {
  for (int number = 1; number <= kLastChannel; ++number) {
    if (table.channels[number] != nullptr)
      naming_authority(table, [&] { close_channel(table, number, how); });
  }
}

bool any_channel_open(const ChannelTable& table) {
  for (int number = 1; number <= kLastChannel; ++number) {
    if (table.channels[number] != nullptr) return true;
  }
  return false;
}

}  // namespace tally
