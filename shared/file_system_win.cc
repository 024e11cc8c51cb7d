// The file system on Windows, through the wide-character calls throughout. Paths of the seam
// have the drive as their first component ("/C:/BBS/USERS.DAT"); they reach Windows in their
// DOS form ("C:\BBS\USERS.DAT"). Every failure is reported as the errno that
// errno_for_windows_error gives for the Windows error.
//
// Output files are replaced as on POSIX, as far as Windows allows: a hidden temporary file in
// the target's directory, flushed, then put in the target's place by ReplaceFileW (which keeps
// the old file's access rights, attributes and creation time), or moved there, written
// through, when there was no target. Three calls of the seam have no Windows meaning and are said
// so where they are: unnamed temporary files, the owner of a file, and the syncing of a directory.

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "shared/end_order_win.h"
#include "shared/file_names.h"
#include "shared/file_system.h"
#include "shared/pending_temporaries.h"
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

DWORD desired_access(FileAccess access) {
  switch (access) {
    case FileAccess::read_only:
      return GENERIC_READ;
    case FileAccess::write_only:
      return GENERIC_WRITE;
    case FileAccess::read_write:
      return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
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

class WindowsFileSystem final : public EveryFileInterface {
 public:
  int open_existing(const std::string& path, FileAccess access) override {
    const std::wstring name = native(path);
    const bool input = access == FileAccess::read_only;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return input ? -kNotRegularFile : -EISDIR;
    // Windows refuses to write a read-only file; said here too, so that it holds for every
    // account (an emulation run as an administrator may let the write through).
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        !input)
      return -EACCES;
    const int handle = open_handle(name, access, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    // An input is a file on a disk, not a pipe or a device that the name turned out to be.
    if (handle >= 0 && input && GetFileType(at(handle)) != FILE_TYPE_DISK) {
      close(handle);
      return -kNotRegularFile;
    }
    return handle;
  }

  long read(int handle, void* data, std::size_t size) override {
    DWORD got = 0;
    if (!ReadFile(at(handle), data, clamp(size), &got, nullptr)) {
      // A pipe whose writer has gone has simply ended.
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
      return failed();
    }
    return static_cast<long>(got);
  }

  long read_at(int handle, void* data, std::size_t size, std::int64_t offset) override {
    if (offset < 0) return -EINVAL;
    // The position moves along on a handle opened without overlapped input; only record access
    // reads at a position, and it never reads sequentially.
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

  long write(int handle, const void* data, std::size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    std::size_t stored = 0;
    while (stored < size) {
      DWORD n = 0;
      if (!WriteFile(at(handle), bytes + stored, clamp(size - stored), &n, nullptr)) {
        return stored > 0 ? static_cast<long>(stored) : failed();
      }
      if (n == 0) break;
      stored += n;
    }
    return static_cast<long>(stored);
  }

  int set_permissions(int handle, unsigned permissions) override {
    // Windows keeps no permission bits: a file nobody may write is a read-only file, and any
    // other keeps the access rights its directory gives every new file.
    if ((permissions & 0222u) != 0) return 0;
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(at(handle), FileBasicInfo, &info, sizeof info))
      return failed();
    info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (!SetFileInformationByHandle(at(handle), FileBasicInfo, &info, sizeof info)) return failed();
    return 0;
  }

  int sync(int handle) override { return FlushFileBuffers(at(handle)) ? 0 : failed(); }

  int close(int handle) override {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return -EBADF;
    Handle& slot = handles_[static_cast<std::size_t>(handle)];
    const HANDLE h = slot.file;
    const bool directory = slot.is_directory;
    slot = Handle{};
    if (directory) return 0;
    return CloseHandle(h) ? 0 : failed();
  }

  int status(const std::string& path, FileStatus& out) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(native(path).c_str(), GetFileExInfoStandard, &data)) return failed();
    out.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.is_regular = !out.is_directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    const bool read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    out.permissions = (out.is_directory ? 0555u : 0444u) | (read_only ? 0u : 0222u);
    return 0;
  }

  // Links are Windows' own business: it follows them when a file is opened.
  int read_link(const std::string&, std::string&) override { return -EINVAL; }

  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    return list_native(native(path), names);
  }

  static int list_native(const std::wstring& directory, std::vector<std::string>& names) {
    std::wstring pattern = directory;
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    names.clear();
    if (find == INVALID_HANDLE_VALUE) {
      return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : failed();
    }
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") names.push_back(narrow(name));
    } while (FindNextFileW(find, &entry));
    const DWORD error = GetLastError();
    FindClose(find);
    return error == ERROR_NO_MORE_FILES ? 0 : -errno_for_windows_error(error);
  }

  int current_directory(std::string& out) override {
    return path_text([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); },
                     out);
  }

  // The directory "handle" is the directory's full path, held for the channel: Win32 has no
  // call that opens a name relative to a directory handle, so a held OS handle would guard
  // nothing the path does not. The target is opened for writing to prove that it may be
  // written, as on POSIX: a read-only one is refused (75), one another program holds without
  // sharing is waited for and then reported as held (70).
  int find_output_target(const std::string& path, OutputTarget& out) override {
    const std::wstring name = native(path);
    const std::wstring directory = native(directory_of(path));
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -EISDIR;
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return -EACCES;
    }
    out = OutputTarget{};
    // An existing file keeps the name its directory holds: its replacement is given that
    // spelling, not the one of the name asked for (ReplaceFileW would take the latter).
    out.name = last_component(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      const std::string stored = stored_name(name);
      if (!stored.empty()) out.name = stored;
    }
    const int handle =
        open_handle(name, FileAccess::write_only, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == -ENOENT && attributes == INVALID_FILE_ATTRIBUTES) {
      // A new file: its directory must be there.
      const DWORD dir = GetFileAttributesW(directory.c_str());
      if (dir == INVALID_FILE_ATTRIBUTES) return failed();
      if ((dir & FILE_ATTRIBUTE_DIRECTORY) == 0) return -ENOTDIR;
    } else if (handle < 0) {
      return handle;
    } else if (GetFileType(at(handle)) != FILE_TYPE_DISK) {
      out.in_place = handle;  // a device or a pipe: written in place
    } else {
      close(handle);  // opened to prove it may be written; it is replaced, not written
      out.exists = true;
      out.permissions = 0666;
    }
    out.directory = keep_directory(directory);
    return 0;
  }

  // Every path is walked whole here: the held directory is released.
  int find_output_target_in(int directory, const std::string&, OutputTarget&) override {
    close(directory);
    return -EOPNOTSUPP;
  }

  // Windows has no unnamed files: the file layer then makes a named one. The name begins with
  // "." (hidden on POSIX), so it is made hidden here; the rename that commits it shows it again.
  int create_temporary(int directory, const std::string& name) override {
    if (name.empty()) return -EOPNOTSUPP;
    const std::wstring path = in_directory(directory, name);
    // Made and noted in one step: an end by a console event removes it.
    const EndOrder::Step step(end_order());
    const int handle = open_handle(path, FileAccess::write_only, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
    if (handle >= 0) note_pending(path);
    return handle;
  }

  // A new file has the account that makes it as its owner and the access rights its directory
  // gives every new file; Windows lets no ordinary account give a file to another. Nothing to do.
  int set_owner(int, unsigned, unsigned) override { return 0; }

  // Only unnamed temporary files are linked, and Windows makes none.
  int link_temporary(int, int, const std::string&) override { return -EOPNOTSUPP; }

  // An existing target is replaced with ReplaceFileW, which gives the new file the old one's
  // access rights, attributes and creation time (its streams and the like where the file system
  // has them), the old file passing through a backup name so that no failure can lose it
  // (put_in_place, shared/windows_replace.h). The attributes and the creation time are given to
  // the new file here first as well, for a file system or an emulation that does not merge
  // them. A new target is the temporary file moved there, written through.
  int rename_in(int directory, const std::string& from, const std::string& to) override {
    const std::wstring source = in_directory(directory, from);
    const std::wstring target = in_directory(directory, to);
    // An end by a console event waits for the replacement: the target is never left half
    // replaced, nor the temporary file removed under it.
    const EndOrder::Step step(end_order());
    WIN32_FILE_ATTRIBUTE_DATA old{};
    const bool exists = GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &old) &&
                        (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    carry_over(source, exists ? &old : nullptr);
    NativePlacingCalls calls;
    const int r = put_in_place(calls, target, source, source + L".old", exists);
    if (r == 0) forget_pending(source);
    return r;
  }

  int remove_in(int directory, const std::string& name) override {
    const std::wstring path = in_directory(directory, name);
    const EndOrder::Step step(end_order());
    if (!DeleteFileW(path.c_str())) {
      // A temporary file made read-only for a target nobody may write is deleted all the same.
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(path.c_str());
      const bool read_only = error == ERROR_ACCESS_DENIED &&
                             attributes != INVALID_FILE_ATTRIBUTES &&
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

  // MOVEFILE_WRITE_THROUGH has made the rename durable before rename_in returned; Windows has no
  // separate flush of a directory's entries.
  int sync_directory(int) override { return 0; }

  int list_in(int directory, std::vector<std::string>& names) override {
    return list_native(directory_at(directory), names);
  }

  // Windows keeps no permission bits and no umask: every new file may be read and written, as
  // far as its directory's access rights allow.
  unsigned new_file_permissions() override { return 0666; }

  int process_id() override { return static_cast<int>(GetCurrentProcessId()); }

  // A process that cannot be opened because no process has that id has ended; one that may not
  // be looked at (another account's) is taken to run on.
  bool process_gone(int pid) override {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                       static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
  }

  bool has_drive_letters() override { return true; }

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
  static DWORD clamp(std::size_t size) {
    return size > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(size);
  }

  // The attributes a file may be given (the others belong to how the file is stored).
  static constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                           FILE_ATTRIBUTE_ARCHIVE |
                                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

  // The temporary file, finished, as it goes in place: shown again (it was made hidden), with
  // the old file's attributes (read-only aside: a read-only target is refused at the opening)
  // and creation time, and the archive attribute, since its contents are new. Failures change
  // nothing that matters more than the replacement itself, so they are not reported.
  static void carry_over(const std::wstring& source, const WIN32_FILE_ATTRIBUTE_DATA* old) {
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    if (old != nullptr) {
      attributes |= old->dwFileAttributes & kKeptAttributes;
      const HANDLE file = CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        SetFileTime(file, &old->ftCreationTime, nullptr, nullptr);
        CloseHandle(file);
      }
    }
    SetFileAttributesW(source.c_str(), attributes);
  }

  // Files are opened without sharing restrictions, so another program may open them too; a
  // file another program holds without sharing is waited for briefly, then reported as held.
  int open_handle(const std::wstring& name, FileAccess access, DWORD disposition,
                  DWORD attributes) {
    for (int attempt = 0;; ++attempt) {
      const HANDLE h = CreateFileW(name.c_str(), desired_access(access),
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   disposition, attributes, nullptr);
      if (h != INVALID_HANDLE_VALUE) return keep(h);
      const DWORD error = GetLastError();
      if (!is_busy(error)) return -errno_for_windows_error(error);
      if (attempt == kHeldRetries) return -EBUSY;
      Sleep(kBusyWaitMs);
    }
  }

  // An open file, or a directory held by its path.
  struct Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool is_directory = false;
    std::wstring directory;
    bool free() const { return file == INVALID_HANDLE_VALUE && !is_directory; }
  };

  int keep(Handle entry) {
    for (std::size_t i = 0; i < handles_.size(); ++i) {
      if (handles_[i].free()) {
        handles_[i] = std::move(entry);
        return static_cast<int>(i);
      }
    }
    handles_.push_back(std::move(entry));
    return static_cast<int>(handles_.size() - 1);
  }

  int keep(HANDLE h) { return keep(Handle{h, false, {}}); }

  int keep_directory(const std::wstring& directory) {
    return keep(Handle{INVALID_HANDLE_VALUE, true, directory});
  }

  HANDLE at(int handle) const {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size())
      return INVALID_HANDLE_VALUE;
    return handles_[static_cast<std::size_t>(handle)].file;
  }

  std::wstring directory_at(int handle) const {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return {};
    return handles_[static_cast<std::size_t>(handle)].directory;
  }

  // The full name of entry `name` of directory `handle`.
  std::wstring in_directory(int handle, const std::string& name) const {
    std::wstring path = directory_at(handle);
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path + wide(name);
  }

  std::vector<Handle> handles_;
};

}  // namespace

FileSystem native_file_system() {
  static WindowsFileSystem instance;
  return file_system_of(instance);
}

void remove_pending_temporary_files() {
  g_pending.each([](const PendingEntry& entry) {
    SetFileAttributesW(entry.path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(entry.path);
  });
}

}  // namespace tally
