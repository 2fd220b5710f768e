// A small file system of its own for tests of full devices: a tmpfs of a
// given size mounted on a temporary folder while the object lives.
#pragma once

#include <cstddef>
#include <string>

#include "test_files.hpp"

namespace brondale::testing {

// Empty `path()` when the test may not mount one (not root, or no tmpfs
// here); the test then skips what needs it.
class SmallDevice {
 public:
  explicit SmallDevice(size_t bytes);
  ~SmallDevice();
  SmallDevice(const SmallDevice&) = delete;
  SmallDevice& operator=(const SmallDevice&) = delete;

  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace brondale::testing
