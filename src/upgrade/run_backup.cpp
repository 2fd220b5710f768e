#include "upgrade/run_backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "upgrade/backup_manifest.hpp"
#include "upgrade/run_fault.hpp"
#include "upgrade/sha256.hpp"

namespace brondale {
namespace {

namespace fs = std::filesystem;

constexpr char kBackUp[] = "back up the file before its save";
constexpr size_t kChunk = 1 << 20;

// The system's words for `err`, as a sentence goes on.
std::string Words(int err, const std::string& where) {
  switch (err) {
    case ENOSPC: return "no space left on the device holding " + where;
    case EDQUOT: return "the disk quota on the device holding " + where + " is used up";
    case EROFS: return "the file system holding " + where + " is read-only";
    case EACCES:
    case EPERM: return "permission denied on " + where;
    default: {
      std::string text = std::strerror(err);
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
      return text + " (" + where + ")";
    }
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, giving 0 or the errno of a delayed write error.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// 0, or the errno of the folder's flush.
int FlushFolder(const std::string& dir) {
  Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return errno;
  return ::fsync(folder.get()) == 0 ? 0 : errno;
}

// Writes all of `bytes`; 0 or the errno.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Reads the open file `fd` to its end, giving each piece to `take`; 0 or the errno.
template <typename Take>
int ReadAll(int fd, Take take) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (const int err = take(std::string_view(buffer.data(), static_cast<size_t>(got))); err != 0) return err;
  }
}

}  // namespace

std::optional<std::string> BackupDirFault(const std::string& backup_dir, const std::string& data_root) {
  std::error_code error;
  const fs::path dir(backup_dir);
  const fs::path root = fs::canonical(data_root, error);
  if (error) return "the data root " + data_root + " cannot be found: " + error.message();
  const fs::path resolved = fs::weakly_canonical(dir, error);
  if (error) return "the backup folder " + backup_dir + " cannot be resolved: " + error.message();
  const fs::path inside = resolved.lexically_relative(root);
  if (!inside.empty() && *inside.begin() != "..") {
    return "the backup folder " + backup_dir + " lies inside the data root " + root.string() +
           "; give a folder outside the data set";
  }
  const fs::file_status status = fs::status(dir, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return "the backup folder " + backup_dir + " exists and is not a folder";
    if (!fs::is_empty(dir, error) || error) {
      return "the backup folder " + backup_dir + " is not empty; give a new folder or an empty one";
    }
  } else if (!fs::is_directory(dir.parent_path(), error)) {
    return "the folder " + dir.parent_path().string() + ", which would hold the backup folder, does not exist";
  }
  return std::nullopt;
}

RunBackup::RunBackup(std::string backup_dir, std::string data_root)
    : dir_(std::move(backup_dir)), data_root_(std::move(data_root)) {}

RunBackup::~RunBackup() {
  if (manifest_fd_ >= 0) ::close(manifest_fd_);
}

void RunBackup::Unflushed(const std::string& path, bool is_folder) {
  const std::lock_guard lock(mutex_);
  (is_folder ? unflushed_folders_ : unflushed_files_).insert(path);
}

void RunBackup::MakeBackupFolder() {
  const auto fail = [&](const std::string& cause) { throw RunFault("make the backup folder", dir_, "", cause); };
  if (::mkdir(dir_.c_str(), 0777) == 0) {
    Unflushed(FolderOf(dir_), true);
  } else if (errno != EEXIST) {
    fail(Words(errno, dir_));
  } else if (std::error_code error; !fs::is_directory(dir_, error) || !fs::is_empty(dir_, error)) {
    fail("the folder is no longer empty; something else wrote into it since the run started");
  }
  const std::string manifest_path = dir_ + "/" + kManifestName;
  manifest_fd_ = ::open(manifest_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
  if (manifest_fd_ < 0) fail("the manifest " + manifest_path + " cannot be made: " + Words(errno, dir_));
  if (const int err = WriteAll(manifest_fd_, ManifestHeader(data_root_)); err != 0) {
    fail("the manifest " + manifest_path + " cannot be written: " + Words(err, dir_));
  }
  Unflushed(dir_, true);
  Unflushed(manifest_path, false);
}

std::string RunBackup::RelativePath(const std::string& path) const {
  if (path.compare(0, data_root_.size(), data_root_) != 0) {
    throw RunFault(kBackUp, path, "", "the file lies outside the data root " + data_root_);
  }
  return fs::path(path.substr(data_root_.size())).lexically_normal().generic_string();
}

void RunBackup::MakeFolders(const std::string& relative) {
  fs::path made(dir_);
  for (const fs::path& part : fs::path(relative).parent_path()) {
    made /= part;
    if (::mkdir(made.c_str(), 0777) == 0) {
      Unflushed(made.parent_path().string(), true);
    } else if (errno != EEXIST) {
      throw RunFault(kBackUp, data_root_ + relative, "",
                     "the backup folder " + made.string() + " cannot be made: " + Words(errno, made.parent_path()));
    }
  }
}

void RunBackup::BeforeReplacing(const std::string& path, std::string_view new_content) {
  if (manifest_fd_ < 0) MakeBackupFolder();
  const std::string relative = RelativePath(path);
  const std::string copy_path = dir_ + "/" + relative;
  const auto fail = [&](const std::string& cause) { throw RunFault(kBackUp, path, "", cause); };

  BackupEntry entry;
  entry.path = relative;
  Sha256 before;
  const auto hash = [&](std::string_view bytes) {
    before.Add(bytes);
    entry.size_before += bytes.size();
    return 0;
  };
  if (backed_up_.count(relative) == 0) {
    MakeFolders(relative);
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, copy_path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      Descriptor linked(::open(copy_path.c_str(), O_RDONLY | O_CLOEXEC));
      if (linked.get() < 0) fail("the backup " + copy_path + " cannot be read: " + Words(errno, copy_path));
      if (const int err = ReadAll(linked.get(), hash); err != 0) fail(Words(err, copy_path));
    } else if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP) {
      Descriptor source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (source.get() < 0) fail("the file cannot be read: " + Words(errno, path));
      struct stat source_status {};
      if (::fstat(source.get(), &source_status) != 0) fail(Words(errno, path));
      Descriptor copy(::open(copy_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source_status.st_mode & 0777));
      if (copy.get() < 0) fail("the backup " + copy_path + " cannot be made: " + Words(errno, FolderOf(copy_path)));
      const int err = ReadAll(source.get(), [&](std::string_view bytes) {
        hash(bytes);
        return WriteAll(copy.get(), bytes);
      });
      if (err != 0) fail("the backup " + copy_path + " cannot be written: " + Words(err, FolderOf(copy_path)));
      if (copy.Close() != 0) fail("the backup " + copy_path + " cannot be written: " + Words(errno, copy_path));
      Unflushed(copy_path, false);
    } else {
      fail("the backup " + copy_path + " cannot be made: " + Words(errno, FolderOf(copy_path)));
    }
    Unflushed(FolderOf(copy_path), true);
  } else {
    // Saved before in this run: the backup keeps the content before the
    // first save; this line records what the file holds now.
    Descriptor current(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (current.get() < 0) fail("the file cannot be read: " + Words(errno, path));
    if (const int err = ReadAll(current.get(), hash); err != 0) fail(Words(err, path));
  }
  entry.sha_before = before.HexDigest();
  entry.size_after = new_content.size();
  entry.sha_after = Sha256Hex(new_content);

  // One write, so a kill leaves the line whole or absent.
  if (const int err = WriteAll(manifest_fd_, ManifestLine(entry)); err != 0) {
    fail("the backup's manifest in " + dir_ + " cannot be written: " + Words(err, dir_));
  }
  Unflushed(dir_ + "/" + kManifestName, false);
  backed_up_.insert(relative);
}

void RunBackup::MakeDurable() {
  std::set<std::string> files;
  std::set<std::string> folders;
  {
    const std::lock_guard lock(mutex_);
    files.swap(unflushed_files_);
    folders.swap(unflushed_folders_);
  }
  const auto fail = [&](const std::string& what, int err) {
    throw RunFault("flush the backup to disk", what, "", Words(err, what));
  };
  for (const std::string& file : files) {
    Descriptor open_file(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (open_file.get() < 0 || ::fsync(open_file.get()) != 0) fail(file, errno);
  }
  for (const std::string& folder : folders) {
    if (const int err = FlushFolder(folder); err != 0) fail(folder, err);
  }
}

}  // namespace brondale
