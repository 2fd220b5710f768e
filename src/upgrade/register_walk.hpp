// The walk of the registers that the run and the check share: the company
// register, each selected company's site register, each selected site, in
// the run's order, with the run state's values set as the run sets them.
// What happens at each stop is the visitor's: the run shows its progress and
// updates the files; the check updates them in memory and notes what it finds.
#pragma once

#include <string>

#include "upgrade/run_fault.hpp"
#include "upgrade/run_state.hpp"

namespace brondale {

class RegisterVisitor {
 public:
  virtual ~RegisterVisitor() = default;

  // Loads the register at `path` into `book`. Gives false when the walk is to
  // pass over what the register holds (the check, having noted why it could
  // not be loaded); the run's load throws instead.
  virtual bool LoadRegister(Workbook& book, const std::string& path) = 0;

  // A register entry the run must not follow: a count past the worksheet or
  // a folder text that leaves the data set. The run throws it; when this
  // returns, the walk passes over what the fault names (the register's
  // entries, or the entry).
  virtual void Refuse(const RunFault& fault) = 0;

  // A register the run follows although it is likely a mistake: a count of 0
  // or less or not a whole number, or no entry flagged "Y". The run goes on.
  virtual void Doubt(const RunFault& fault) = 0;

  // A selected company: CompanyIndex, CompanyName and CompanyDir are set; its
  // site register is loaded next.
  virtual void StartCompany() = 0;

  // The company's site register is read (SiteCount set, or 0 when refused):
  // the company's own files.
  virtual void CompanyFiles() = 0;

  // A selected site of the company: SiteIndex, SiteName and SiteDir are set.
  virtual void Site() = 0;
};

// Loads BaseDir + "comp.vts" into books.Comp, then walks every company and
// site flagged "Y", loading each company's site register into books.Param.
// Throws only what the visitor's calls and the registers' cells throw (a
// count that is a text other than a number: kBadValue).
void WalkRegisters(RunState& state, MainInstances& books, RegisterVisitor& visitor);

}  // namespace brondale
