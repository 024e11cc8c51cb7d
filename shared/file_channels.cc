#include "shared/file_channels.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <random>

#include "shared/file_names.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

constexpr int kLastChannel = 255;
constexpr int kMaxRecordLength = 32767;
constexpr std::size_t kSequentialBufferSize = 512;
constexpr std::uint16_t kDefaultRecordLength = 128;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr unsigned kNewFilePermissions = 0666;  // less the umask, as for any new file

// Raises the error the table gives for a failed file-system call, at the caller's place.
[[noreturn]] void raise_for(long negative_errno, ChannelMode mode, FileStep step,
                            const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
  raise_runtime_error_at(error_for_errno(static_cast<int>(-negative_errno), mode, step),
                         location_of(file, line));
}

FileChannel& channel_in_mode(ChannelTable& table, int number, ChannelMode mode) {
  FileChannel* channel = find_channel(table, number);
  if (channel == nullptr) raise_runtime_error(error::bad_file_name_or_number);
  if (channel->mode != mode) raise_runtime_error(error::bad_file_mode);
  return *channel;
}

// Refusals that the record access opening answers with a narrower try.
bool access_refused(int result) {
  return result == -EACCES || result == -EPERM || result == -EROFS || result == -ETXTBSY;
}

void open_for_input(FileSystem& fs, FileChannel& channel, const std::string& path) {
  LocatedFile located;
  const int r = locate_file(fs, path, located);
  if (r < 0) raise_for(r, channel.mode, FileStep::opening);
  if (!located.exists) raise_runtime_error(error::file_not_found);
  const int handle = fs.open_existing(located.path, FileAccess::read_only);
  // Its directory was found, so a name that still leads nowhere (a broken symbolic link) is a
  // missing file.
  if (handle == -ENOENT) raise_runtime_error(error::file_not_found);
  if (handle < 0) raise_for(handle, channel.mode, FileStep::opening);
  channel.handle = handle;
  channel.open_path = located.path;
}

void open_for_records(FileSystem& fs, FileChannel& channel, const std::string& path) {
  LocatedFile located;
  const int r = locate_file(fs, path, located);
  if (r < 0) raise_for(r, channel.mode, FileStep::opening);
  int handle;
  if (!located.exists) {
    handle = fs.create_new(located.path, FileAccess::read_write, kNewFilePermissions);
  } else {
    handle = fs.open_existing(located.path, FileAccess::read_write);
    if (access_refused(handle)) handle = fs.open_existing(located.path, FileAccess::write_only);
    if (access_refused(handle)) handle = fs.open_existing(located.path, FileAccess::read_only);
  }
  if (handle < 0) raise_for(handle, channel.mode, FileStep::opening);
  channel.handle = handle;
  channel.open_path = located.path;
}

// A name in the target's directory that no other file has: the exclusive create proves it, and
// a random part keeps two runs from racing for the same name.
std::string temporary_name(const std::string& target, std::uint64_t salt) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                static_cast<unsigned long long>(salt & 0xFFFFFFFFFFFFull));
  const std::string dir = directory_of(target);
  // The target's name is cut so that a long name cannot make the temporary one too long.
  return (dir == "/" ? "" : dir) + "/." + last_component(target).substr(0, 64) + suffix;
}

void open_for_output(FileSystem& fs, FileChannel& channel, const std::string& path) {
  const ChannelMode mode = channel.mode;
  LocatedFile located;
  int r = locate_file(fs, path, located);
  if (r < 0) raise_for(r, mode, FileStep::opening);
  // The rename replaces a name, so a symbolic link is followed to the file it points at, which
  // is then replaced where it lies.
  std::string target;
  r = follow_links(fs, located.path, target);
  if (r < 0) raise_for(r, mode, FileStep::opening);

  FileStatus st;
  r = fs.status(target, st);
  const bool exists = r == 0;
  if (!exists && r != -ENOENT) raise_for(r, mode, FileStep::opening);
  if (exists) {
    if (st.is_directory) raise_for(-EISDIR, mode, FileStep::opening);
    // The file would be written in place: it must be one this process may write.
    const int handle = fs.open_existing(target, FileAccess::write_only);
    if (handle < 0) raise_for(handle, mode, FileStep::opening);
    if (!st.is_regular) {
      // A device or a pipe cannot be replaced by a rename; it is written directly.
      channel.handle = handle;
      channel.open_path = target;
      return;
    }
    fs.close(handle);  // opened for the check only; nothing was written
  }

  static std::mt19937_64 salts{std::random_device{}()};
  int handle = -EEXIST;
  std::string temp;
  for (int attempt = 0; attempt < 100 && handle == -EEXIST; ++attempt) {
    temp = temporary_name(target, salts());
    handle = fs.create_new(temp, FileAccess::write_only, kNewFilePermissions);
  }
  if (handle < 0) raise_for(handle, mode, FileStep::opening);
  if (exists) {
    r = fs.set_permissions(handle, st.permissions);
    if (r < 0) {
      fs.close(handle);
      fs.remove(temp);
      raise_for(r, mode, FileStep::opening);
    }
  }
  channel.handle = handle;
  channel.open_path = target;
  channel.temp_path = temp;
}

// Writes the waiting bytes in one request. Returns 0, or the error number of the failure; the
// waiting count is 0 either way.
int write_waiting(FileSystem& fs, FileChannel& channel) {
  // Cutting the file is never needed: output goes to a temporary file that started empty.
  channel.truncate_pending = false;
  if (channel.buffer_count == 0) return 0;
  const std::size_t waiting = channel.buffer_count;
  channel.buffer_count = 0;
  const long stored = fs.write(channel.handle, channel.buffer.data(), waiting);
  if (stored < 0)
    return error_for_errno(static_cast<int>(-stored), channel.mode, FileStep::writing);
  if (static_cast<std::size_t>(stored) < waiting) return error::disk_full;
  return 0;
}

// Gives up an output channel whose writing failed: its number is free, the temporary file is
// gone and the target is as it was before the opening.
void discard_channel(FileSystem& fs, std::unique_ptr<FileChannel> channel) {
  fs.close(channel->handle);
  if (!channel->temp_path.empty()) fs.remove(channel->temp_path);
}

// Closes channel `number`, which is open. The number is free before anything can fail.
void close_channel(ChannelTable& table, int number) {
  FileSystem& fs = *table.file_system;
  std::unique_ptr<FileChannel> channel = std::move(table.channels[number]);
  if (channel->mode != ChannelMode::sequential_output) {
    const int r = fs.close(channel->handle);
    if (r < 0) raise_for(r, channel->mode, FileStep::reading);
    return;
  }
  const ErrorLocation here = location_of(__builtin_FILE(), __builtin_LINE());
  int failure = write_waiting(fs, *channel);
  if (failure == 0 && !channel->temp_path.empty()) {
    const int r = fs.sync(channel->handle);
    if (r < 0) failure = error_for_errno(-r, channel->mode, FileStep::writing);
  }
  if (failure != 0) {
    discard_channel(fs, std::move(channel));
    raise_runtime_error_at(failure, here);
  }
  int r = fs.close(channel->handle);
  if (r == 0 && !channel->temp_path.empty()) r = fs.rename(channel->temp_path, channel->open_path);
  if (r < 0) {
    if (!channel->temp_path.empty()) fs.remove(channel->temp_path);
    raise_for(r, channel->mode, FileStep::writing);
  }
}

}  // namespace

ChannelTable::~ChannelTable() {
  for (std::unique_ptr<FileChannel>& channel : channels) {
    if (channel != nullptr) discard_channel(*file_system, std::move(channel));
  }
}

void open_file_channel(ChannelTable& table, std::string_view name, int number, int record_length,
                       ChannelMode mode) {
  FileSystem& fs = *table.file_system;
  if (name.empty()) raise_runtime_error(error::bad_file_name_or_number);
  const bool device = is_device_name(name);
  ResolvedName resolved;
  if (!device) {
    const int r = resolve_name_for(fs, name, resolved);
    if (r < 0) raise_for(r, mode, FileStep::opening);
  }
  if (number <= 0 || number > kLastChannel) raise_runtime_error(error::bad_file_name_or_number);
  if (table.channels[number] != nullptr) raise_runtime_error(error::file_already_open);
  // The length is a 16-bit signed value; anything beyond it is no length at all.
  if (record_length != kNoRecordLength && (record_length <= 0 || record_length > kMaxRecordLength))
    raise_runtime_error(error::illegal_function_call);
  if (device) raise_runtime_error(error::device_unavailable);

  std::unique_ptr<FileChannel> channel;
  try {
    channel = std::make_unique<FileChannel>();
    std::size_t size =
        mode == ChannelMode::record_access ? kDefaultRecordLength : kSequentialBufferSize;
    if (record_length != kNoRecordLength) size = static_cast<std::size_t>(record_length);
    channel->buffer.resize(size);
    channel->record_length = static_cast<std::uint16_t>(size);
    channel->full_path = resolved.key;
  } catch (const std::bad_alloc&) {
    raise_runtime_error(error::out_of_memory);
  }
  channel->mode = mode;

  if (mode == ChannelMode::sequential_output) {
    for (int other = 1; other <= kLastChannel; ++other) {
      const FileChannel* open = table.channels[other].get();
      if (open != nullptr && open->full_path == channel->full_path)
        raise_runtime_error(error::file_already_open);
    }
  }

  switch (mode) {
    case ChannelMode::sequential_input:
      open_for_input(fs, *channel, resolved.path);
      break;
    case ChannelMode::sequential_output:
      open_for_output(fs, *channel, resolved.path);
      channel->truncate_pending = true;
      break;
    case ChannelMode::record_access:
      open_for_records(fs, *channel, resolved.path);
      break;
  }
  channel->at_end = false;
  channel->buffer_count = 0;
  channel->buffer_position = 0;
  channel->column = 0;
  channel->width = 255;
  table.channels[number] = std::move(channel);
}

FileChannel* find_channel(ChannelTable& table, int number) {
  if (number < 1 || number > kLastChannel) return nullptr;
  return table.channels[number].get();
}

int read_channel_byte(ChannelTable& table, int number) {
  FileChannel& channel = channel_in_mode(table, number, ChannelMode::sequential_input);
  if (channel.at_end) return kEndOfFile;
  if (channel.buffer_position >= channel.buffer_count) {
    const long count =
        table.file_system->read(channel.handle, channel.buffer.data(), channel.buffer.size());
    if (count < 0) raise_for(count, channel.mode, FileStep::reading);
    channel.buffer_count = static_cast<std::uint16_t>(count);
    channel.buffer_position = 0;
    if (count == 0) {
      channel.at_end = true;
      return kEndOfFile;
    }
  }
  const std::uint8_t byte = channel.buffer[channel.buffer_position];
  if (byte == kCtrlZ) {
    // The text ends at its first Ctrl-Z; the position stays on it.
    channel.at_end = true;
    return kEndOfFile;
  }
  ++channel.buffer_position;
  return byte;
}

void unread_channel_byte(ChannelTable& table, int number) {
  FileChannel& channel = channel_in_mode(table, number, ChannelMode::sequential_input);
  if (channel.buffer_position > 0) --channel.buffer_position;
}

void write_channel_byte(ChannelTable& table, int number, std::uint8_t byte) {
  FileChannel& channel = channel_in_mode(table, number, ChannelMode::sequential_output);
  if (channel.buffer_count == channel.buffer.size()) flush_channel(table, number);
  channel.buffer[channel.buffer_count++] = byte;
}

void flush_channel(ChannelTable& table, int number) {
  FileChannel& channel = channel_in_mode(table, number, ChannelMode::sequential_output);
  const int failure = write_waiting(*table.file_system, channel);
  if (failure != 0) {
    discard_channel(*table.file_system, std::move(table.channels[number]));
    raise_runtime_error(failure);
  }
}

void read_record(ChannelTable& table, int number, std::int32_t record_number, std::uint8_t* area,
                 std::size_t length) {
  if (record_number <= 0) raise_runtime_error(error::bad_record_number);
  FileChannel& channel = channel_in_mode(table, number, ChannelMode::record_access);
  if (length > channel.record_length) raise_runtime_error(error::bad_record_length);
  const std::int64_t position =
      (static_cast<std::int64_t>(record_number) - 1) * channel.record_length;
  if (position > std::numeric_limits<std::int32_t>::max())
    raise_runtime_error(error::bad_record_number);
  const long count = table.file_system->read_at(channel.handle, area, length, position);
  if (count == -EINVAL || count == -EOVERFLOW) raise_runtime_error(error::bad_record_number);
  if (count < 0) raise_for(count, channel.mode, FileStep::reading);
  channel.current_record = record_number;
  const auto got = static_cast<std::size_t>(count);
  if (got < length) {
    // Past the end of the file: the rest of the area reads as zero bytes, and that is no error.
    std::memset(area + got, 0, length - got);
    channel.at_end = true;
  }
}

void close_file_channels(ChannelTable& table, std::initializer_list<int> numbers) {
  for (int number : numbers) {
    if (find_channel(table, number) != nullptr) close_channel(table, number);
  }
}

void close_all_channels(ChannelTable& table) {
  for (int number = 1; number <= kLastChannel; ++number) {
    if (table.channels[number] != nullptr) close_channel(table, number);
  }
}

bool any_channel_open(const ChannelTable& table) {
  for (int number = 1; number <= kLastChannel; ++number) {
    if (table.channels[number] != nullptr) return true;
  }
  return false;
}

}  // namespace tally
