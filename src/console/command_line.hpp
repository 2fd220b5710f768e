// The program's command line and the batch run in the terminal.
#pragma once

namespace brondale {

// Parses the options and acts on them, giving the process's exit status:
//   --help, --version                 0
//   no arguments (the desktop program, not part of this build), an unknown
//   argument, a missing value, --yes or -C without --batch
//                                     64, the usage on stderr
//   -C DIR that cannot be entered     1
//   --check [-C DIR]                  RunCheckCommand's: 0 no problem,
//                                     1 problems, 2 refused, 75 busy
//   --batch                           the run's: 0 completed, 1 failed,
//                                     2 refused at the gate, 3 declined,
//                                     75 another run holds the data set
// A batch run that ends inside the engine ends the process there
// (FrontEnd::EndProgram); RunBatch returns only for the other endings.
int RunBatch(int argc, char** argv);

}  // namespace brondale
