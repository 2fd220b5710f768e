#include "workbook/package/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "workbook/workbook_error.hpp"

namespace brondale {
namespace {

std::string Cause(int err) {
  switch (err) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is exhausted";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the file system is read-only";
    default: return std::strerror(err);
  }
}

class Saver {
 public:
  Saver(const std::string& path, const std::string& operation) : path_(path), operation_(operation) {}

  [[noreturn]] void Fail(WorkbookErrorKind kind, const std::string& cause) const {
    throw WorkbookError(kind, operation_, path_, "", "cannot save " + path_, cause);
  }
  [[noreturn]] void FailErrno(int err) const {
    Fail(err == ENOENT ? WorkbookErrorKind::kNotFound : WorkbookErrorKind::kIoError, Cause(err));
  }

 private:
  const std::string& path_;
  const std::string& operation_;
};

bool NoWriteBit(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

mode_t DefaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Removes the temporary file unless the rename has taken it over.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

void ReplaceFileAtomically(const std::string& path, const std::string& operation,
                           const std::function<void(const std::string& temp_path)>& write) {
  Saver saver(path, operation);
  // A link stays a link: the file it points to is the one replaced.
  std::string target = path;
  struct stat link_stat {};
  if (::lstat(path.c_str(), &link_stat) == 0 && S_ISLNK(link_stat.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) saver.Fail(WorkbookErrorKind::kNotFound, "it is a link to a file that does not exist");
    target = resolved;
    std::free(resolved);
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) saver.Fail(WorkbookErrorKind::kIoError, "the path names a directory, not a file");

  struct stat dir_stat {};
  if (::stat(dir.c_str(), &dir_stat) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) saver.Fail(WorkbookErrorKind::kNotFound, "no such directory " + dir);
    saver.FailErrno(errno);
  }
  if (!S_ISDIR(dir_stat.st_mode)) saver.Fail(WorkbookErrorKind::kNotFound, dir + " is not a directory");
  if (NoWriteBit(dir_stat.st_mode) || ::access(dir.c_str(), W_OK | X_OK) != 0) {
    saver.Fail(WorkbookErrorKind::kIoError, "the directory " + dir + " is read-only");
  }

  mode_t mode = DefaultMode();
  bool replaces = false;
  struct stat old_stat {};
  if (::stat(target.c_str(), &old_stat) == 0) {
    if (S_ISDIR(old_stat.st_mode)) saver.Fail(WorkbookErrorKind::kIoError, "it is a directory");
    if (!S_ISREG(old_stat.st_mode)) saver.Fail(WorkbookErrorKind::kIoError, "it is not a regular file");
    if (NoWriteBit(old_stat.st_mode) || ::access(target.c_str(), W_OK) != 0) {
      saver.Fail(WorkbookErrorKind::kIoError, "the file is read-only");
    }
    mode = old_stat.st_mode & 07777;
    replaces = true;
  } else if (errno != ENOENT) {
    saver.FailErrno(errno);
  }

  std::string pattern = dir + "/." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int created = ::mkstemp(name.data());
  if (created < 0) saver.FailErrno(errno);
  ::close(created);
  TempFile temp(name.data());

  write(temp.path());

  const int fd = ::open(temp.path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) saver.FailErrno(errno);
  // Root may save a file that belongs to someone else; it stays theirs.
  const bool keep_owner = replaces && ::geteuid() == 0 &&
                          (old_stat.st_uid != ::geteuid() || old_stat.st_gid != ::getegid());
  if ((keep_owner && ::fchown(fd, old_stat.st_uid, old_stat.st_gid) != 0) || ::fchmod(fd, mode) != 0 ||
      ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    saver.FailErrno(err);
  }
  if (::close(fd) != 0) saver.FailErrno(errno);

  if (::rename(temp.path().c_str(), target.c_str()) != 0) saver.FailErrno(errno);
  temp.Release();

  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0 || ::fsync(dir_fd) != 0) {
    const int err = errno;
    if (dir_fd >= 0) ::close(dir_fd);
    saver.Fail(WorkbookErrorKind::kIoError,
               "the new content is in place but the directory could not be flushed to disk (" + Cause(err) + ")");
  }
  ::close(dir_fd);
}

}  // namespace brondale
