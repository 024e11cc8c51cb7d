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

// Where locating `path` failed: the directory that is missing, where it was found, else the path.
const std::string& where_located(const LocatedFile& located, const std::string& path) {
  return located.path.empty() ? path : located.path;
}

// Opens the input at `path`; with `take_owner` a run as root takes its owner's authority, and
// the account taken goes to `acting_as`.
void open_for_input(const FileSystem& fs, FileChannel& channel, const std::string& path,
                    bool take_owner, std::string& acting_as) {
  LocatedFile located;
  const int r = locate_file(*fs.names, path, located, LookFor::input);
  if (r < 0) raise_for(r, channel.mode, FileStep::opening, where_located(located, path));
  if (!located.exists) raise_file_error(error::file_not_found, located.path, ENOENT);
  InputOpening opening;
  opening.take_owner = take_owner;
  const int handle = fs.reading->open_input(located.path, opening);
  if (!opening.account.empty()) acting_as = opening.account;
  // Its directory was found, so a name that still leads nowhere (a broken symbolic link) is a
  // missing file.
  if (handle == -ENOENT) raise_file_error(error::file_not_found, located.path, ENOENT);
  if (handle == -kNotRegularFile) raise_refused(located.path, "not a regular file");
  if (handle < 0 && !opening.refusal.empty()) raise_refused(located.path, opening.refusal);
  if (handle < 0) raise_for(handle, channel.mode, FileStep::opening, located.path);
  channel.handle = handle;
  channel.open_path = located.path;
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

// Raises the failure of finding an output target: the refusal of a step in its words, else the
// file system's error.
[[noreturn]] void raise_target_failure(int r, const std::string& refusal, const std::string& path,
                                       const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) {
  if (!refusal.empty()) raise_refused(path, refusal, file, line);
  raise_for(r, ChannelMode::sequential_output, FileStep::opening, path, file, line);
}

// The temporary file's name: "." and the target's name (cut to 64 bytes, so that a long name
// cannot make it too long), the process id, a random part and ".tmp". The exclusive create
// proves no other file has it.
std::string temporary_entry(const std::string& entry, int pid, std::uint64_t salt) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%d.%012llx.tmp", pid,
                static_cast<unsigned long long>(salt & 0xFFFFFFFFFFFFull));
  return "." + entry.substr(0, 64) + suffix;
}

// The process id in `name` when it is a temporary file of `entry` (as temporary_entry makes
// them), else -1.
int temporary_owner(const std::string& name, const std::string& entry) {
  const std::string prefix = "." + entry.substr(0, 64) + ".";
  constexpr std::size_t kRandomPart = 12;
  constexpr std::string_view kTail = ".tmp";
  if (name.size() < prefix.size() + 1 + 1 + kRandomPart + kTail.size()) return -1;
  if (name.compare(0, prefix.size(), prefix) != 0) return -1;
  if (name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0) return -1;
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - kTail.size());
  const std::size_t dot = middle.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 9 || middle.size() - dot - 1 != kRandomPart)
    return -1;
  int pid = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    if (middle[i] < '0' || middle[i] > '9') return -1;
    pid = pid * 10 + (middle[i] - '0');
  }
  for (std::size_t i = dot + 1; i < middle.size(); ++i) {
    const char c = middle[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return -1;
  }
  return pid;
}

// Temporary files of this target that a run which has since ended left behind (it was killed
// before it could remove them) are removed: those no live writer holds locked, or where the
// system has no such locks, those whose process has gone. Failures change nothing and are not
// reported.
void remove_stale_temporaries(const FileSystem& fs, const OutputFile& channel,
                              const std::vector<std::string>& names) {
  const int self = fs.processes->process_id();
  for (const std::string& name : names) {
    const int pid = temporary_owner(name, channel.entry);
    if (pid <= 0) continue;
    if (fs.stale->remove_if_abandoned(channel.directory, name) != -EOPNOTSUPP) continue;
    if (pid != self && fs.processes->process_gone(pid))
      fs.entries->remove_in(channel.directory, name);
  }
}

// Releases the held directory.
void release_held(const FileSystem& fs, HeldDirectory& held) {
  if (held.handle >= 0) fs.writing->close(held.handle);
  held = HeldDirectory{};
}

// Where an output file's bytes go. The directory the last output file was committed in serves
// this one too, handle and listing (`names`, `listed`); another directory, or none, is walked to.
void find_target(ChannelTable& table, const std::string& path, OutputTarget& target,
                 std::vector<std::string>& names, bool& listed) {
  const FileSystem& fs = table.file_system;
  int r = -EOPNOTSUPP;
  if (table.held.handle >= 0 && table.held.path == directory_of(path)) {
    HeldDirectory held = std::exchange(table.held, HeldDirectory{});
    r = fs.targets->find_output_target_in(held.handle, path, target);
    if (r == 0 && target.direct) {
      names = std::move(held.names);
      listed = true;
    }
  }
  release_held(fs, table.held);
  if (r == -EOPNOTSUPP) r = fs.targets->find_output_target(path, target);
  if (r < 0) raise_target_failure(r, target.refusal, path);
}

// The regular target `target` becomes the channel's: its directory and entry, what the
// replacement keeps of it, and the directory's listing, which its stale temporary files leave.
void take_target(const FileSystem& fs, OutputFile& out, OutputTarget& target,
                 std::vector<std::string>& names, bool listed) {
  out.directory = target.directory;
  out.entry = target.name;
  out.replaces_existing = target.exists;
  out.owner = target.owner;
  out.group = target.group;
  out.permissions = target.permissions;
  out.attributes = std::move(target.attributes);
  if (!listed) listed = fs.stale->list_in(out.directory, names) >= 0;
  remove_stale_temporaries(fs, out, names);
  if (target.direct && listed) {
    out.directory_reusable = true;
    out.directory_names = std::move(names);
  }
}

// A failure that the target's directory gives when a file may not be made or renamed in it.
bool refused_by_directory(int negative_errno) {
  return negative_errno == -EACCES || negative_errno == -EPERM || negative_errno == -EROFS;
}

// The temporary file in the target's directory: unnamed where the file system allows, else
// under a fresh name. Returns its handle or the negated errno.
int create_temporary_file(ChannelTable& table, OutputFile& out) {
  const FileSystem& fs = table.file_system;
  int handle = fs.creation->create_temporary(out.directory, "");
  if (handle != -EOPNOTSUPP) return handle;
  handle = -EEXIST;
  for (int attempt = 0; attempt < 100 && handle == -EEXIST; ++attempt) {
    out.temp_entry = temporary_entry(out.entry, fs.processes->process_id(), table.temporary_salt());
    handle = fs.creation->create_temporary(out.directory, out.temp_entry);
  }
  return handle;
}

void open_for_output(ChannelTable& table, FileChannel& channel, const std::string& path) {
  const FileSystem& fs = table.file_system;
  LocatedFile located;
  const int r = locate_file(*fs.names, path, located);
  if (r < 0) raise_for(r, channel.mode, FileStep::opening, where_located(located, path));
  OutputTarget target;
  std::vector<std::string> names;
  bool listed = false;
  find_target(table, located.path, target, names, listed);
  channel.open_path = located.path;
  if (target.in_place >= 0) {
    // A device or a pipe cannot be replaced by a rename; it is written directly.
    fs.writing->close(target.directory);
    channel.handle = target.in_place;
    return;
  }
  OutputFile& out = channel.output();
  take_target(fs, out, target, names, listed);
  const int handle = create_temporary_file(table, out);
  if (handle < 0) {
    fs.writing->close(out.directory);
    out.directory = -1;
    // The temporary file is the channel's own affair: a failure with it is told as the target's,
    // but a directory that may not be written is named as the directory.
    raise_for(handle, channel.mode, FileStep::opening,
              refused_by_directory(handle) && !target.directory_path.empty() ? target.directory_path
                                                                             : located.path);
  }
  channel.handle = handle;
}

// `name` resolved to a path; what failed is the named drive, or else the current directory.
ResolvedName resolved_name(const ChannelTable& table, std::string_view name, ChannelMode mode) {
  const FileSystem& fs = table.file_system;
  ResolvedName resolved;
  const int r = resolve_name_for(*fs.names, *fs.drives, name, table.drives, resolved);
  if (r < 0) {
    const bool on_drive = fs.drives->has_drive_letters() && drive_of_name(name) != 0;
    raise_for(r, mode, FileStep::opening, on_drive ? std::string(name) : std::string("."));
  }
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
      open_for_input(table.file_system, channel, path, takes_owner, table.acting_as);
    }
  });
}

// Writes the waiting bytes in one request; the waiting count is 0 whether it fails or not.
WriteFailure write_waiting(const FileSystem& fs, FileChannel& channel) {
  OutputFile& out = channel.output();
  if (out.buffer_count == 0) return {};
  const std::size_t waiting = out.buffer_count;
  out.buffer_count = 0;
  const long stored = fs.writing->write(channel.handle, out.buffer.data(), waiting);
  if (stored < 0) {
    const int errno_value = static_cast<int>(-stored);
    return {error_for_errno(errno_value, channel.mode, FileStep::writing), errno_value};
  }
  // A short write is the file system's way of saying there is no more room.
  if (static_cast<std::size_t>(stored) < waiting) return {error::disk_full, ENOSPC};
  return {};
}

// Gives up an output channel: its number is free, the temporary file is gone and the target is
// as it was before the opening.
void discard_channel(const FileSystem& fs, std::unique_ptr<FileChannel> channel) {
  if (channel->handle >= 0) fs.writing->close(channel->handle);
  OutputFile* output = std::get_if<OutputFile>(&channel->part);
  if (output == nullptr) return;
  OutputFile& out = *output;
  if (out.directory >= 0) {
    if (!out.temp_entry.empty()) fs.entries->remove_in(out.directory, out.temp_entry);
    fs.writing->close(out.directory);
  }
}

// Puts the written temporary file in the target's place: the old file's owner, group,
// permission bits (0777 at most), access ACL and "user." attributes, durable data and metadata,
// a name, the rename, a durable directory. Returns 0 or the negated errno of the step that failed;
// the handle is closed either way.
int replace_target(const FileSystem& fs, const std::function<std::uint64_t()>& salt,
                   FileChannel& channel) {
  OutputFile& out = channel.output();
  // Owner, group, bits and attributes first, so that the file's own sync makes them durable
  // with its data.
  int r = out.replaces_existing ? fs.keeping->set_owner(channel.handle, out.owner, out.group) : 0;
  if (r == 0) {
    const unsigned bits =
        out.replaces_existing ? out.permissions & 0777u : fs.processes->new_file_permissions();
    r = fs.keeping->set_permissions(channel.handle, bits);
  }
  // After the bits: the access ACL sets the group bits from its mask, as the old file had them.
  if (r == 0 && out.replaces_existing)
    r = fs.keeping->set_attributes(channel.handle, out.attributes);
  if (r == 0) r = fs.writing->sync(channel.handle);
  if (r == 0 && out.temp_entry.empty()) {
    r = -EEXIST;
    for (int attempt = 0; attempt < 100 && r == -EEXIST; ++attempt) {
      const std::string name = temporary_entry(out.entry, fs.processes->process_id(), salt());
      r = fs.entries->link_temporary(channel.handle, out.directory, name);
      if (r == 0) out.temp_entry = name;
    }
  }
  const int closed = fs.writing->close(channel.handle);
  channel.handle = -1;
  if (r == 0) r = closed;
  if (r == 0) r = fs.entries->rename_in(out.directory, out.temp_entry, out.entry);
  if (r == 0) {
    out.temp_entry.clear();  // it is the target now
    r = fs.entries->sync_directory(out.directory);
  }
  return r;
}

// Closes channel `number`, which is open, committing or discarding an output file. The number
// is free before anything can fail.
void close_channel(ChannelTable& table, int number, CloseMode how) {
  const FileSystem& fs = table.file_system;
  std::unique_ptr<FileChannel> channel = std::move(table.channels[number]);
  if (channel->mode != ChannelMode::sequential_output) {
    const int r = fs.writing->close(channel->handle);
    if (r < 0) raise_for(r, channel->mode, FileStep::reading, channel->open_path);
    return;
  }
  if (how == CloseMode::discard) {
    discard_channel(fs, std::move(channel));
    return;
  }
  const ErrorLocation here = location_of(__builtin_FILE(), __builtin_LINE());
  const WriteFailure failure = write_waiting(fs, *channel);
  if (failure.number != 0) {
    const std::string path = channel->open_path;
    discard_channel(fs, std::move(channel));
    raise_file_error_at(failure.number, here, path, failure.errno_value);
  }
  OutputFile& out = channel->output();
  int r = 0;
  if (out.directory < 0) {
    r = fs.writing->close(channel->handle);
    channel->handle = -1;
  } else {
    r = replace_target(fs, table.temporary_salt, *channel);
  }
  if (r == 0 && out.directory_reusable) {
    // Held for the next output file in the same directory.
    release_held(fs, table.held);
    table.held = {directory_of(channel->open_path), out.directory, std::move(out.directory_names)};
    out.directory = -1;
  }
  // Every step of the replacement is told as the target's: the temporary file is the channel's
  // own affair.
  const std::string path = channel->open_path;
  discard_channel(fs, std::move(channel));  // a temporary file left unrenamed goes
  if (r < 0) raise_for(r, ChannelMode::sequential_output, FileStep::writing, path);
}

}  // namespace

ChannelTable::~ChannelTable() {
  for (std::unique_ptr<FileChannel>& channel : channels) {
    if (channel != nullptr) discard_channel(file_system, std::move(channel));
  }
  release_held(file_system, held);
}

std::string probe_output_file(ChannelTable& table, std::string_view name) {
  const FileSystem& fs = table.file_system;
  constexpr ChannelMode mode = ChannelMode::sequential_output;
  if (name.empty()) raise_runtime_error(error::bad_file_name_or_number);
  if (is_device_name(name)) raise_file_error(error::device_unavailable, std::string(name), 0);
  // Resolved as the opening resolves it, with its words for a drive or directory that fails.
  const ResolvedName resolved = resolved_name(table, name, mode);
  LocatedFile located;
  int r = locate_file(*fs.names, resolved.path, located);
  if (r < 0) raise_for(r, mode, FileStep::opening, where_located(located, resolved.path));
  std::string refusal;
  std::string refusing_directory;
  r = fs.targets->check_output_target(located.path, refusal, refusing_directory);
  if (r == -EOPNOTSUPP) {
    // A file system that tells only by finding the target.
    OutputTarget target;
    r = fs.targets->find_output_target(located.path, target);
    refusal = target.refusal;
    if (r == 0) {
      if (target.in_place >= 0) {
        fs.writing->close(target.in_place);
      } else {
        r = fs.creation->may_create_in(target.directory);
        if (r < 0) refusing_directory = target.directory_path;
      }
      fs.writing->close(target.directory);
    }
  }
  // A directory that may not be written is named as the directory, as the opening names it.
  const std::string& failed_path =
      refused_by_directory(r) && !refusing_directory.empty() ? refusing_directory : located.path;
  if (r < 0) naming_authority(table, [&] { raise_target_failure(r, refusal, failed_path); });
  return located.path;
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
        table.file_system.reading->read(channel.handle, in.buffer.data(), in.buffer.size());
    if (count < 0) raise_for(count, channel.mode, FileStep::reading, channel.open_path);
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
  const WriteFailure failure = write_waiting(table.file_system, channel);
  if (failure.number != 0) {
    const std::string path = channel.open_path;
    discard_channel(table.file_system, std::move(table.channels[number]));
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
  const long count_read = table.file_system.reading->read_at(channel.handle, area, size, position);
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
