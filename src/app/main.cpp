// brondale-upgrade: upgrades a Brondale data set from revision 3.28 to 3.29.
// Without arguments it opens its windows, where there is a display to open
// them on; with --batch it runs in the terminal.
#include <cstdlib>
#include <initializer_list>

#include "console/batch_main.hpp"
#include "shell/desktop.hpp"

namespace {

bool HasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1 && HasDisplay()) return brondale::RunDesktop(argc, argv);
  return brondale::RunBatch(argc, argv);
}
