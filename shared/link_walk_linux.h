#pragma once
/// The walk to a file by the link rules, for Linux's file layer (file_system_linux.cc): one
/// component at a time from the root, each directory and symbolic link a safe step, every link
/// followed by the walk itself, and the last entry looked at (an input's) or opened without
/// blocking (an output's) without following it.

#include <cerrno>
#include <string>
#include <vector>

struct stat;

namespace tally {

/// An extended attribute an output file carries over to its replacement: the access ACL
// ("system.posix_acl_access", as the system stores it) and the "user." attributes.
struct FileAttribute {
  std::string name;
  std::string value;
};

/// Where the bytes of an output file go, found by walk_to_target.
struct OutputTarget {
  int directory = -1;   // handle of the directory that holds the entry
  std::string name;     // the entry in that directory, every symbolic link followed
  bool exists = false;  // a regular file of that name exists
  int in_place = -1;    // not a regular file (a device, a pipe): opened for writing in place
  unsigned owner = 0;   // of the existing regular file
  unsigned group = 0;
  unsigned permissions = 0;               // its permission bits (07777)
  std::vector<FileAttribute> attributes;  // of the existing regular file, kept on replacement
  // The entry lies in the directory the path's directory part names (no link followed at the
  // last component): `directory` may then serve another target there (find_output_target_in).
  bool direct = false;
  std::string refusal;         // a link or an entry refused for its owner: the reason, in words
  std::string directory_path;  // the path of `directory`, every link followed
};

/// The negated errno of the call that just failed.
inline int failed() {
  return -errno;
}

/// fstat, repeated when a signal interrupts it.
int status_of(int fd, struct stat& st);

/// Where a walk stands: the directory it is in, its path in words, and
// the object the next step leaves (the directory, or the link just followed) with its owner.
struct Walk {
  int directory = -1;
  std::vector<std::string> where;  // the directory's path, for the words of a refusal
  unsigned leader = 0;
  bool leader_is_link = false;
  std::string leader_path;
  std::string link_target;
  int links = 0;
  std::string refusal;

  std::string path_of(const std::string& name) const {
    std::string text;
    for (const std::string& part : where) text += "/" + part;
    return text + "/" + name;
  }
  // The path of the directory the walk is in.
  std::string directory_text() const {
    std::string text;
    for (const std::string& part : where) text += "/" + part;
    return text.empty() ? "/" : text;
  }
  void enter(const std::string& name) {
    if (name == "..") {
      if (!where.empty()) where.pop_back();
    } else {
      where.push_back(name);
    }
  }
  // The step to an entry of owner `owner` named `path`: refused (-EACCES, with the reason)
  // when it leaves an object of an owner other than root and other than the account the
  // process acts as for one of a different owner, as another user could then point the read or
  // the write at a file of the caller's. The account's own directories and links lead where the
  // account itself could go, and the kernel decides there as for the account.
  int step_to(unsigned owner, const std::string& path);
  void lead(unsigned owner, const std::string& path) {
    leader = owner;
    leader_is_link = false;
    leader_path = path;
  }
};

/// The last entry of the way to `path`, by the steps of walk_to_target, looked at without
/// opening its object: `handle` (O_PATH) and its status, the link at the last component followed
/// by the same rule. `walk.directory` is left holding the entry's directory. Returns 0 or -errno;
/// -ENOENT, with `handle` -1, for a last entry that does not exist, whose name is `entry`.
int walk_to_entry(Walk& walk, const std::string& path, int& handle, struct stat& st,
                  std::string& entry);

/// Walks to the output target `path` from the directory handle `start` (which the walk takes):
/// the root, or the held handle of the directory the path's directory part names, readable where
/// `start_readable`; `known` is the status of `start` where the caller has it. A link inside a
/// sticky directory that others may write is followed only when it belongs to this process's
/// user or to the directory's owner, and -ELOOP after 40 links; a path that ends in a directory
/// gives -EISDIR; a pipe with no reader gives -ENXIO at once. An existing regular file's access
/// ACL and "user." attributes are read into `out.attributes`.
int walk_to_target(int start, bool start_readable, const std::string& path, OutputTarget& out,
                   const struct stat* known = nullptr);

}  // namespace tally
