// A fault the run finds in the data set itself (a register entry it must not
// follow) or in what it keeps beside it (the backup of --backup and its
// manifest), reported through the run's one trap like a workbook failure.
#pragma once

#include <stdexcept>
#include <string>

namespace brondale {

struct RunFault : std::runtime_error {
  RunFault(std::string operation, std::string file, std::string place, std::string cause)
      : std::runtime_error(operation + " in " + file + (place.empty() ? "" : ", " + place) + ": " + cause),
        operation(std::move(operation)),
        file(std::move(file)),
        place(std::move(place)),
        cause(std::move(cause)) {}
  std::string operation;  // what the run was doing ("read the company register")
  std::string file;       // the register, as the file system names it
  std::string place;      // "sheet 1, cell C9"
  std::string cause;      // in a person's words, with the cell's text
};

}  // namespace brondale
