// The desktop program: the start-up window, and the main window after the gate.
#pragma once

namespace brondale {

// Runs the program's windows until the program ends; gives the exit status.
int RunDesktop(int argc, char** argv);

}  // namespace brondale
