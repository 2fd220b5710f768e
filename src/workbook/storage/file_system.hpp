// The file-system calls that replacing a file makes, behind an interface so
// that tests can fail each of them and see what was touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brondale {

// What a status call finds at a path.
struct FileStatus {
  enum class Type { kRegular, kDirectory, kLink, kOther };
  Type type = Type::kOther;
  uint32_t mode = 0;   // the permission bits, 07777 at most
  uint32_t owner = 0;  // user id
  uint32_t group = 0;  // group id
};

// Every call returns 0 when it succeeds and otherwise the errno value that
// says why it failed (ENOSPC, EACCES, ...); none throws for a refusal of the
// file system. A handle names a file that CreateTemp opened, until Close.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // What `path` names; Stat follows links, LinkStat does not.
  virtual int Stat(const std::string& path, FileStatus& status) = 0;
  virtual int LinkStat(const std::string& path, FileStatus& status) = 0;
  // The absolute path of what `path` names, with every link resolved; fails
  // (ENOENT) for a link to nothing.
  virtual int ResolvePath(const std::string& path, std::string& resolved) = 0;
  // 0 when this process may write the file at `path`, or create and remove
  // files in the folder at `path`; else why not (EACCES, EPERM, EROFS, ...).
  virtual int CheckWritable(const std::string& path) = 0;
  // The names in the folder `dir`, without "." and "..", in no set order.
  virtual int ListFolder(const std::string& dir, std::vector<std::string>& names) = 0;
  // How many bytes a file this process writes in the folder `dir` may take
  // on the device holding it (root may also use the blocks kept for root).
  virtual int FreeSpace(const std::string& dir, uint64_t& bytes) = 0;
  virtual int Remove(const std::string& path) = 0;

  // Creates a new, empty file that only its owner may read and write, open
  // for writing, at `pattern` with its trailing "XXXXXX" replaced by six
  // letters or digits that make a name no other file has; `path` gets that
  // name and `handle` the open file.
  virtual int CreateTemp(const std::string& pattern, int& handle, std::string& path) = 0;
  // Writes from the start of `bytes`; `written` tells how many were taken,
  // which may be fewer than given when the call succeeds.
  virtual int Write(int handle, std::string_view bytes, size_t& written) = 0;
  virtual int SetOwner(int handle, uint32_t owner, uint32_t group) = 0;
  virtual int SetMode(int handle, uint32_t mode) = 0;
  // Returns once the file's content and attributes are on the device; a
  // write error the system delayed shows here or at Close.
  virtual int Flush(int handle) = 0;
  // The handle is closed even when this reports a failure.
  virtual int Close(int handle) = 0;

  // Puts `from` in place of `to` at once; both lie in one folder.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Returns once the folder's entries, a rename in it among them, are on the
  // device.
  virtual int FlushFolder(const std::string& dir) = 0;

  // The process's effective user id.
  virtual uint32_t EffectiveUser() = 0;
  // The permission bits a file made by this process gets: 0666 less the umask.
  virtual uint32_t NewFileMode() = 0;
};

// The process's own file system, through POSIX calls. Lives as long as the
// program; safe to use from any thread.
FileSystem& RealFileSystem();

}  // namespace brondale
