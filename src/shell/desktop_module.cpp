// The entry point of the desktop module, found by name when brondale-upgrade
// loads it.
#include "shell/desktop.hpp"

extern "C" __attribute__((visibility("default"))) int BrondaleRunDesktop(int argc, char** argv) {
  return brondale::RunDesktop(argc, argv);
}
