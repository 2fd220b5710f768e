// Running a program of the build as a subprocess: no terminal on its input,
// no display in its environment, its output captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace brondale::testing {

struct ProgramResult {
  int status = -1;  // the exit status, or -1 when the program did not exit
  std::string out;
  std::string err;
};

// Starts `program` with `args` in `working_dir`, stdin from /dev/null and
// stdout and stderr into the files named, in this process's environment less
// DISPLAY and WAYLAND_DISPLAY, with `environment`'s "NAME=value" entries
// set over it; gives its process id, or 0 with the test failed when it
// cannot start.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& working_dir,
                   const std::string& out_path, const std::string& err_path,
                   const std::vector<std::string>& environment = {});

// Runs it to its end, its output captured through files in `capture_dir`.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& working_dir, const std::string& capture_dir,
                         const std::vector<std::string>& environment = {});

}  // namespace brondale::testing
