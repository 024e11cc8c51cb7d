// The file system on Windows, through the wide-character calls throughout. Paths of the seam
// have the drive as their first component ("/C:/BBS/USERS.DAT"); they reach Windows in their
// DOS form ("C:\BBS\USERS.DAT"). Every failure is reported as the errno that
// errno_for_windows_error gives for the Windows error.
//
// Output files are replaced as on POSIX, as far as Windows allows: a hidden temporary file in
// the target's directory, flushed, then put in the target's place by ReplaceFileW (which keeps
// the old file's access rights, attributes and creation time), or moved there, written
// through, when there was no target. Windows has no unnamed files, gives no ordinary account the
// right to give a file away, and makes a rename durable by itself: none of those steps is taken.

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared/end_order_win.h"
#include "shared/file_names.h"
#include "shared/files.h"
#include "shared/pending_temporaries.h"
#include "shared/temporary_names.h"
#include "shared/windows_errors.h"
#include "shared/windows_replace.h"

namespace tally {
namespace {

static_assert(windows_error::file_not_found == ERROR_FILE_NOT_FOUND);
static_assert(windows_error::path_not_found == ERROR_PATH_NOT_FOUND);
static_assert(windows_error::access_denied == ERROR_ACCESS_DENIED);
static_assert(windows_error::sharing_violation == ERROR_SHARING_VIOLATION);
static_assert(windows_error::lock_violation == ERROR_LOCK_VIOLATION);
static_assert(windows_error::disk_full == ERROR_DISK_FULL);
static_assert(windows_error::not_ready == ERROR_NOT_READY);
static_assert(windows_error::invalid_drive == ERROR_INVALID_DRIVE);
static_assert(windows_error::write_protect == ERROR_WRITE_PROTECT);
static_assert(windows_error::file_exists == ERROR_FILE_EXISTS);
static_assert(windows_error::already_exists == ERROR_ALREADY_EXISTS);
static_assert(windows_error::unrecognized_media == ERROR_UNRECOGNIZED_MEDIA);
static_assert(windows_error::no_media_in_drive == ERROR_NO_MEDIA_IN_DRIVE);
static_assert(windows_error::user_mapped_file == ERROR_USER_MAPPED_FILE);
static_assert(windows_error::bad_dev_type == ERROR_BAD_DEV_TYPE);
static_assert(windows_error::unable_to_remove_replaced == ERROR_UNABLE_TO_REMOVE_REPLACED);
static_assert(windows_error::unable_to_move_replacement == ERROR_UNABLE_TO_MOVE_REPLACEMENT);
static_assert(windows_error::unable_to_move_replacement_2 == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);

// How long a file another program holds is waited for: kHeldRetries tries (windows_replace.h), as
// for the replacement, this far apart. A virus scanner or an indexer that opens a bulletin just
// written lets go within moments; a program that keeps it open does not.
constexpr DWORD kBusyWaitMs = 50;

int failed() {
  return -errno_for_windows_error(GetLastError());
}

// The named temporary files not yet renamed or removed (pending_temporaries.h), for the console's
// event handler, which runs on a thread of its own while the program's thread runs on.
struct PendingEntry {
  wchar_t path[MAX_PATH * 2] = {};
};
constinit PendingTemporaries<PendingEntry> g_pending;

void note_pending(const std::wstring& path) {
  if (path.size() >= std::size(PendingEntry{}.path)) return;
  g_pending.note(
      [&](PendingEntry& entry) { std::wmemcpy(entry.path, path.c_str(), path.size() + 1); });
}

void forget_pending(const std::wstring& path) {
  g_pending.forget([&](const PendingEntry& entry) { return path == entry.path; });
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring native(const std::string& path) {
  return wide(dos_form(path));
}

// A Windows path ("C:\BBS") as a path of the seam ("/C:/BBS").
std::string seam_path(const std::wstring& path) {
  std::string out = narrow(path);
  while (out.size() > 3 && (out.back() == '\\' || out.back() == '/')) out.pop_back();
  if (out.size() == 3 && out[1] == ':') out.pop_back();  // "C:\" is the drive itself
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return "/" + out;
}

// A path a Win32 call writes into a buffer, as the seam spells it: `fill(size, buffer)` returns
// the length written, the size needed when the buffer is too small, or 0 on failure.
template <typename Fill>
int path_text(Fill fill, std::string& out) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = fill(static_cast<DWORD>(text.size()), text.data());
    if (n == 0) return failed();
    const bool fitted = n < text.size();
    text.resize(n);
    if (fitted) break;
  }
  out = seam_path(text);
  return 0;
}

bool is_busy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The name the directory holds for the existing entry `path`, which Windows finds whatever the
// case of its letters (and by its short name): "AVG.ANS" for "out\avg.ans". Empty when it
// cannot be had.
std::string stored_name(const std::wstring& path) {
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW(path.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return {};
  FindClose(find);
  return narrow(entry.cFileName);
}

bool writable_file(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// The calls of put_in_place, made for real.
class NativePlacingCalls final : public PlacingCalls {
 public:
  std::uint32_t replace(const std::wstring& target, const std::wstring& replacement,
                        const std::wstring& backup) override {
    // A bulletin whose old access rights or streams cannot be carried over is still replaced:
    // it then has what its directory gives a new file, as a new bulletin has.
    const DWORD flags = REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;
    if (ReplaceFileW(target.c_str(), replacement.c_str(), backup.c_str(), flags, nullptr, nullptr))
      return 0;
    return GetLastError();
  }
  std::uint32_t move(const std::wstring& from, const std::wstring& to,
                     bool replace_existing) override {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace_existing ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(from.c_str(), to.c_str(), flags) ? 0 : GetLastError();
  }
  std::uint32_t remove(const std::wstring& name) override {
    return DeleteFileW(name.c_str()) ? 0 : GetLastError();
  }
  bool writable(const std::wstring& name) override { return writable_file(name); }
  void wait() override { Sleep(kBusyWaitMs); }
};

using Calls = ScriptedSteps;

DWORD clamp(std::size_t size) {
  return size > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(size);
}

// Files are opened without sharing restrictions, so another program may open them too; a file
// another program holds without sharing is waited for briefly, then reported as held (-EBUSY).
HANDLE open_shared(const std::wstring& name, DWORD access, DWORD disposition, DWORD attributes,
                   int& error) {
  for (int attempt = 0;; ++attempt) {
    const HANDLE h =
        CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, attributes, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD last = GetLastError();
    if (!is_busy(last) || attempt == kHeldRetries) {
      error = is_busy(last) ? -EBUSY : -errno_for_windows_error(last);
      return INVALID_HANDLE_VALUE;
    }
    Sleep(kBusyWaitMs);
  }
}

// Releases `file`; a failure is the system's report of a write that did not complete.
int close_file(const Calls& calls, HANDLE file) {
  const int fault = calls.fault(FileCall::close);
  const bool closed = CloseHandle(file);
  if (fault < 0) return fault;
  return closed ? 0 : failed();
}

long write_all(const Calls& calls, HANDLE file, const void* data, std::size_t size) {
  if (const int fault = calls.write_fault(size); fault < 0) return fault;
  const char* bytes = static_cast<const char*>(data);
  std::size_t stored = 0;
  while (stored < size) {
    DWORD n = 0;
    if (!WriteFile(file, bytes + stored, clamp(size - stored), &n, nullptr))
      return stored > 0 ? static_cast<long>(stored) : failed();
    if (n == 0) break;
    stored += n;
  }
  return static_cast<long>(stored);
}

int list_native(const std::wstring& directory, std::vector<std::string>& names) {
  std::wstring pattern = directory;
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  names.clear();
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : failed();
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(narrow(name));
  } while (FindNextFileW(find, &entry));
  const DWORD error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? 0 : -errno_for_windows_error(error);
}

// Names and drives, by path.
class WindowsNames final : public FileNames, public DriveLetters {
 public:
  explicit WindowsNames(const Calls& calls) : calls_(calls) {}

  int status(const std::string& path, FileStatus& out) override {
    if (const int fault = calls_.fault(FileCall::status); fault < 0) return fault;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(native(path).c_str(), GetFileExInfoStandard, &data)) return failed();
    out.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.is_regular = !out.is_directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    const bool read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    out.permissions = (out.is_directory ? 0555u : 0444u) | (read_only ? 0u : 0222u);
    return 0;
  }

  // Links are Windows' own business: it follows them when a file is opened.
  int read_link(const std::string&, std::string&) override {
    if (const int fault = calls_.fault(FileCall::read_link); fault < 0) return fault;
    return -EINVAL;
  }

  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    if (const int fault = calls_.fault(FileCall::list_directory); fault < 0) return fault;
    return list_native(native(path), names);
  }

  int current_directory(std::string& out) override {
    if (const int fault = calls_.fault(FileCall::current_directory); fault < 0) return fault;
    return path_text([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); },
                     out);
  }

  bool drive_exists(char drive) override {
    const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
    return GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR;
  }

  // Windows keeps the current directory of every drive besides the current one; the full path
  // of "D:" is that directory (the root of D: when none was set).
  int drive_directory(char drive, std::string& out) override {
    if (!drive_exists(drive)) return -ENODEV;
    const wchar_t name[] = {static_cast<wchar_t>(drive), L':', L'\0'};
    return path_text(
        [&](DWORD size, wchar_t* buffer) { return GetFullPathNameW(name, size, buffer, nullptr); },
        out);
  }

 private:
  const Calls& calls_;
};

// Where an output file's bytes go: its directory, the entry as the directory holds it, and
// either the object written in place (a device, a pipe) or what is known of the file replaced.
struct OutputTarget {
  std::wstring directory;
  std::string name;
  bool exists = false;
  HANDLE in_place = INVALID_HANDLE_VALUE;
};

// The target `path`, opened for writing to prove that it may be written, as on POSIX: a
// read-only one is refused (75), one another program holds without sharing is waited for and
// then reported as held (70).
int find_output_target(const Calls& calls, const std::string& path, OutputTarget& out) {
  if (const int fault = calls.fault(FileCall::find_output_target); fault < 0) return fault;
  const std::wstring name = native(path);
  out.directory = native(directory_of(path));
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -EISDIR;
    // Said here too, so that it holds for every account (an emulation run as an administrator
    // may let the write through).
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return -EACCES;
  }
  // An existing file keeps the name its directory holds: its replacement is given that
  // spelling, not the one of the name asked for (ReplaceFileW would take the latter).
  out.name = last_component(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const std::string stored = stored_name(name);
    if (!stored.empty()) out.name = stored;
  }
  int error = 0;
  const HANDLE file = open_shared(name, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, error);
  if (file == INVALID_HANDLE_VALUE && error == -ENOENT && attributes == INVALID_FILE_ATTRIBUTES) {
    // A new file: its directory must be there.
    const DWORD dir = GetFileAttributesW(out.directory.c_str());
    if (dir == INVALID_FILE_ATTRIBUTES) return failed();
    if ((dir & FILE_ATTRIBUTE_DIRECTORY) == 0) return -ENOTDIR;
  } else if (file == INVALID_HANDLE_VALUE) {
    return error;
  } else if (GetFileType(file) != FILE_TYPE_DISK) {
    out.in_place = file;
  } else {
    CloseHandle(file);  // opened to prove it may be written; it is replaced, not written
    out.exists = true;
  }
  return 0;
}

// The full name of entry `name` of `directory`.
std::wstring in_directory(const std::wstring& directory, const std::string& name) {
  std::wstring path = directory;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + wide(name);
}

// The hidden temporary file `path` (its name begins with "."), made and noted in one step, so
// that an end by a console event removes it; the rename that commits it shows it again.
int create_temporary(const Calls& calls, const std::wstring& path, HANDLE& file) {
  if (const int fault = calls.fault(FileCall::create_temporary); fault < 0) return fault;
  const EndOrder::Step step(end_order());
  int error = 0;
  file = open_shared(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, error);
  if (file == INVALID_HANDLE_VALUE) return error;
  note_pending(path);
  return 0;
}

int sync_file(const Calls& calls, HANDLE file) {
  if (const int fault = calls.fault(FileCall::sync); fault < 0) return fault;
  return FlushFileBuffers(file) ? 0 : failed();
}

// The attributes a file may be given (the others belong to how the file is stored).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The temporary file, finished, as it goes in place: shown again (it was made hidden), with the
// old file's attributes (read-only aside: a read-only target is refused at the opening) and
// creation time, and the archive attribute, since its contents are new. Failures change nothing
// that matters more than the replacement itself, so they are not reported.
void carry_over(const std::wstring& source, const WIN32_FILE_ATTRIBUTE_DATA* old) {
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  if (old != nullptr) {
    attributes |= old->dwFileAttributes & kKeptAttributes;
    const HANDLE file = CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      SetFileTime(file, &old->ftCreationTime, nullptr, nullptr);
      CloseHandle(file);
    }
  }
  SetFileAttributesW(source.c_str(), attributes);
}

// An existing target is replaced with ReplaceFileW, which gives the new file the old one's
// access rights, attributes and creation time (its streams and the like where the file system
// has them), the old file passing through a backup name so that no failure can lose it
// (put_in_place, shared/windows_replace.h). The attributes and the creation time are given to
// the new file here first as well, for a file system or an emulation that does not merge them.
// A new target is the temporary file moved there, written through, which makes it durable.
int put_temporary_in_place(const Calls& calls, const std::wstring& source,
                           const std::wstring& target) {
  if (const int fault = calls.fault(FileCall::rename_in); fault < 0) return fault;
  // An end by a console event waits for the replacement: the target is never left half
  // replaced, nor the temporary file removed under it.
  const EndOrder::Step step(end_order());
  WIN32_FILE_ATTRIBUTE_DATA old{};
  const bool exists = GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &old) &&
                      (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  carry_over(source, exists ? &old : nullptr);
  NativePlacingCalls placing;
  const int r = put_in_place(placing, target, source, source + L".old", exists);
  if (r == 0) forget_pending(source);
  return r;
}

int remove_file(const Calls& calls, const std::wstring& path) {
  if (const int fault = calls.fault(FileCall::remove_in); fault < 0) return fault;
  const EndOrder::Step step(end_order());
  if (!DeleteFileW(path.c_str())) {
    // A temporary file made read-only for a target nobody may write is deleted all the same.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool read_only = error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (!read_only || !SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL) ||
        !DeleteFileW(path.c_str())) {
      const DWORD last = read_only ? GetLastError() : error;
      if (last == ERROR_FILE_NOT_FOUND) forget_pending(path);
      return -errno_for_windows_error(last);
    }
  }
  forget_pending(path);
  return 0;
}

// A process that cannot be opened because no process has that id has ended; one that may not
// be looked at (another account's) is taken to run on.
bool process_gone(int pid) {
  const HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Temporary files of the target `entry` that a run which has since ended left in `directory`
// (it was killed before it could remove them) are removed: those whose process has gone.
// Windows holds no locks a cleaner could test. Failures change nothing and are not reported.
void remove_stale_temporaries(const Calls& calls, const std::wstring& directory,
                              const std::string& entry) {
  if (calls.fault(FileCall::list_in) < 0) return;
  std::vector<std::string> names;
  if (list_native(directory, names) < 0) return;
  const int self = static_cast<int>(GetCurrentProcessId());
  for (const std::string& name : names) {
    const int pid = temporary_owner(name, entry);
    if (pid > 0 && pid != self && process_gone(pid))
      remove_file(calls, in_directory(directory, name));
  }
}

// An output file of this layer: written in place (no temporary file), or a hidden temporary
// file in the target's directory that the commit puts in the target's place.
struct WindowsOutput final : PendingOutput {
  explicit WindowsOutput(const Calls& layer_calls) : calls(layer_calls) {}
  ~WindowsOutput() override {
    if (file != INVALID_HANDLE_VALUE) close_file(calls, file);
    if (!temporary.empty()) remove_file(calls, temporary);
  }
  long write(const void* data, std::size_t size) override {
    return write_all(calls, file, data, size);
  }
  int commit() override {
    // Windows keeps no permission bits and no umask: the new file has the access rights its
    // directory gives every new file, as the old one had, and nothing else is given it before
    // it goes in place.
    int r = temporary.empty() ? 0 : sync_file(calls, file);
    const int closed = close_file(calls, file);
    file = INVALID_HANDLE_VALUE;
    if (r == 0) r = closed;
    if (r == 0 && !temporary.empty()) r = put_temporary_in_place(calls, temporary, target);
    if (r == 0) temporary.clear();  // it is the target now
    return r;
  }

  const Calls& calls;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring target;     // the target's full name, as the directory holds it
  std::wstring temporary;  // the temporary file's; empty for a file written in place
};

class WindowsFiles final : public Files {
 public:
  explicit WindowsFiles(CallScript* script) : Files(true), calls_{script} {}
  ~WindowsFiles() override {
    for (const HANDLE h : handles_) {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  }

  // By the DOS rules, with the system's own drives; a drive that fails is named as given.
  int resolve(std::string_view name, const DriveMap& drives, ResolvedName& out,
              FileFailure& failure) override {
    WindowsNames names(calls_);
    const int r = resolve_name_for(names, &names, name, drives, out);
    if (r < 0) failure.path = drive_of_name(name) != 0 ? std::string(name) : std::string(".");
    return r;
  }

  int open_input(const std::string& path, InputOpening& out) override {
    WindowsNames names(calls_);
    return open_located_input(names, path, out, [&](const std::string& found) {
      return open_regular_input(native(found));
    });
  }

  long read_at(int handle, void* data, std::size_t size, std::int64_t offset) override {
    if (const int fault = calls_.fault(FileCall::read_at); fault < 0) return fault;
    if (offset < 0) return -EINVAL;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (!ReadFile(at(handle), data, clamp(size), &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      return failed();
    }
    return static_cast<long>(got);
  }

  int close(int handle) override {
    const HANDLE file = at(handle);
    if (file == INVALID_HANDLE_VALUE) return -EBADF;
    handles_[static_cast<std::size_t>(handle)] = INVALID_HANDLE_VALUE;
    return close_file(calls_, file);
  }

  // Every path is walked whole here: Win32 opens no name relative to a directory, so the
  // output committed last has nothing to give.
  int begin_output(const std::string& path, std::unique_ptr<PendingOutput> beside,
                   std::unique_ptr<PendingOutput>& out, FileFailure& failure) override {
    beside.reset();
    OutputTarget target;
    int r = find_target(path, target, failure);
    if (r < 0) return r;
    auto output = std::make_unique<WindowsOutput>(calls_);
    output->path = failure.path;
    if (target.in_place != INVALID_HANDLE_VALUE) {
      output->file = target.in_place;  // a device or a pipe: written in place
      out = std::move(output);
      return 0;
    }
    output->target = in_directory(target.directory, target.name);
    remove_stale_temporaries(calls_, target.directory, target.name);
    r = -EEXIST;
    for (int attempt = 0; attempt < 100 && r == -EEXIST; ++attempt) {
      const std::string temporary =
          temporary_entry(target.name, static_cast<int>(GetCurrentProcessId()), calls_.salt());
      output->temporary = in_directory(target.directory, temporary);
      r = create_temporary(calls_, output->temporary, output->file);
    }
    if (r < 0) {
      output->temporary.clear();
      return r;
    }
    out = std::move(output);
    return 0;
  }

  int probe_output(const std::string& path, FileFailure& failure) override {
    OutputTarget target;
    int r = find_target(path, target, failure);
    if (target.in_place != INVALID_HANDLE_VALUE) CloseHandle(target.in_place);
    // Whether a file may be made in the directory is known only by making one.
    if (r == 0) r = calls_.fault(FileCall::may_create_in);
    return r;
  }

 private:
  // The output target at `path`, located; `failure.path` is the target as found.
  int find_target(const std::string& path, OutputTarget& target, FileFailure& failure) {
    WindowsNames names(calls_);
    LocatedFile located;
    const int r = locate_for(names, path, located, LookFor::output, failure.path);
    return r < 0 ? r : find_output_target(calls_, located.path, target);
  }

  // Opens the disk file `name` for reading; a directory, a pipe or a device is no input.
  int open_regular_input(const std::wstring& name) {
    if (const int fault = calls_.fault(FileCall::open_input); fault < 0) return fault;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return -kNotRegularFile;
    int error = 0;
    const HANDLE file =
        open_shared(name, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, error);
    if (file == INVALID_HANDLE_VALUE) return error;
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      return -kNotRegularFile;
    }
    return keep(file);
  }

  int keep(HANDLE file) {
    for (std::size_t i = 0; i < handles_.size(); ++i) {
      if (handles_[i] == INVALID_HANDLE_VALUE) {
        handles_[i] = file;
        return static_cast<int>(i);
      }
    }
    handles_.push_back(file);
    return static_cast<int>(handles_.size() - 1);
  }

  HANDLE at(int handle) const {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size())
      return INVALID_HANDLE_VALUE;
    return handles_[static_cast<std::size_t>(handle)];
  }

  Calls calls_;
  std::vector<HANDLE> handles_;  // the inputs' open files, by handle number
};

}  // namespace

std::unique_ptr<Files> native_files(CallScript* script) {
  return std::make_unique<WindowsFiles>(script);
}

void remove_pending_temporary_files() {
  g_pending.each([](const PendingEntry& entry) {
    SetFileAttributesW(entry.path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(entry.path);
  });
}

}  // namespace tally
