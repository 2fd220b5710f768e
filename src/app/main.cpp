// brondale-upgrade: upgrades a Brondale data set from revision 3.28 to 3.29.
// Without arguments it opens its windows, where there is a display to open
// them on; with --batch it runs in the terminal.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "console/command_line.hpp"

namespace {

bool HasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The windows live in a module beside the program, loaded only here, so that
// a run in the terminal does not load the windowing libraries.
int RunDesktopModule(int argc, char** argv) {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string module = "brondale-desktop.so";
  if (length > 0) {
    const std::string program(self, static_cast<size_t>(length));
    module = program.substr(0, program.rfind('/') + 1) + module;
  }
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "brondale-upgrade: the windows cannot be opened: %s\n", ::dlerror());
    return 1;
  }
  using Entry = int (*)(int, char**);
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "BrondaleRunDesktop"));
  if (entry == nullptr) {
    std::fprintf(stderr, "brondale-upgrade: the windows cannot be opened: %s lacks its entry point\n",
                 module.c_str());
    return 1;
  }
  return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1 && HasDisplay()) return RunDesktopModule(argc, argv);
  return brondale::RunBatch(argc, argv);
}
