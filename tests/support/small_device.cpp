#include "small_device.hpp"

#include <sys/mount.h>
#include <unistd.h>

namespace brondale::testing {

SmallDevice::SmallDevice(size_t bytes) {
  if (geteuid() != 0) return;
  const std::string options = "size=" + std::to_string(bytes);
  if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) path_ = dir_.path();
}

SmallDevice::~SmallDevice() {
  if (!path_.empty()) umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace brondale::testing
