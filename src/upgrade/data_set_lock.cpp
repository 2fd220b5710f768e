#include "upgrade/data_set_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brondale {

DataSetLock::DataSetLock(const std::string& system_dir, LockMode mode) {
  fd_ = ::open(system_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    failure_ = errno == ENOENT || errno == ENOTDIR ? "no such folder" : std::strerror(errno);
    return;
  }
  if (::flock(fd_, (mode == LockMode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) {
    held_ = true;
  } else if (errno == EWOULDBLOCK) {
    busy_ = true;
  } else {
    failure_ = std::strerror(errno);
  }
}

DataSetLock::~DataSetLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace brondale
