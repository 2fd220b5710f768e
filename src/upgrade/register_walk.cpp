#include "upgrade/register_walk.hpp"

#include "upgrade/register_checks.hpp"
#include "workbook/file_path.hpp"

namespace brondale {
namespace {

// A register's count cell and first entry row.
struct Register {
  const char* what;  // "company register"
  int32_t count_row;
  int32_t first_row;
};

constexpr Register kCompanies{"company register", 4, 9};
constexpr Register kSites{"site register", 91, 96};

RunFault FaultAt(const Register& reg, const std::string& path, const std::string& place, const std::string& cause) {
  return RunFault(std::string("read the ") + reg.what, ToSystemPath(path), "sheet 1, " + place, cause);
}

// The register's count, read once as a number; false when it must not be
// followed. A count that is likely a mistake is told to the visitor.
bool ReadCount(const Workbook& book, const std::string& path, const Register& reg, RegisterVisitor& visitor,
               double& count) {
  const std::string place = "cell B" + std::to_string(reg.count_row);
  const std::string shown = book.CellText(1, reg.count_row, 2);
  if (auto fault = CountFault(book.CellNumber(1, reg.count_row, 2), reg.first_row, shown)) {
    visitor.Refuse(FaultAt(reg, path, place, *fault));
    return false;
  }
  count = book.CellNumber(1, reg.count_row, 2);
  if (auto doubt = CountDoubt(count, shown)) visitor.Doubt(FaultAt(reg, path, place, *doubt));
  return true;
}

// Whether a folder text may be followed; the visitor hears why not.
bool FolderAllowed(const std::string& text, const std::string& path, const Register& reg, int32_t row,
                   RegisterVisitor& visitor) {
  if (auto fault = FolderTextFault(text)) {
    visitor.Refuse(FaultAt(reg, path, "cell C" + std::to_string(row), *fault));
    return false;
  }
  return true;
}

// A counted register of which no entry is selected.
void DoubtNothingSelected(const std::string& path, const Register& reg, double count, bool selected,
                          RegisterVisitor& visitor) {
  if (selected || count < 1) return;
  const auto last = static_cast<long long>(count) + reg.first_row - 1;
  visitor.Doubt(FaultAt(reg, path, "cells D" + std::to_string(reg.first_row) + ":D" + std::to_string(last),
                        "no entry is flagged \"Y\": a run would pass over the whole register"));
}

void WalkSites(RunState& state, MainInstances& books, RegisterVisitor& visitor, const std::string& param_path,
               double site_count) {
  bool selected = false;
  for (state.SiteIndex = 1; state.SiteIndex <= site_count; ++state.SiteIndex) {
    const int32_t site_row = state.SiteIndex + kSites.first_row - 1;
    if (books.Param.CellText(1, site_row, 4) != "Y") continue;
    selected = true;
    state.SiteName = books.Param.CellText(1, site_row, 2);
    const std::string site_folder = books.Param.CellText(1, site_row, 3);
    if (!FolderAllowed(site_folder, param_path, kSites, site_row, visitor)) continue;
    state.SiteDir = state.CompanyDir + site_folder;
    visitor.Site();
  }
  DoubtNothingSelected(param_path, kSites, site_count, selected, visitor);
}

}  // namespace

void WalkRegisters(RunState& state, MainInstances& books, RegisterVisitor& visitor) {
  const std::string comp_path = state.BaseDir + "comp.vts";
  if (!visitor.LoadRegister(books.Comp, comp_path)) return;
  double company_count = 0;
  if (!ReadCount(books.Comp, comp_path, kCompanies, visitor, company_count)) return;
  // The bound is read once, as a number: 2.5 covers entries 1 and 2.
  state.CompanyCount = company_count;
  bool selected = false;
  for (state.CompanyIndex = 1; state.CompanyIndex <= company_count; ++state.CompanyIndex) {
    const int32_t company_row = state.CompanyIndex + kCompanies.first_row - 1;
    if (books.Comp.CellText(1, company_row, 4) != "Y") continue;
    selected = true;
    state.CompanyName = books.Comp.CellText(1, company_row, 2);
    const std::string company_folder = books.Comp.CellText(1, company_row, 3);
    if (!FolderAllowed(company_folder, comp_path, kCompanies, company_row, visitor)) continue;
    state.CompanyDir = state.BaseDir + company_folder;
    visitor.StartCompany();
    const std::string param_path = state.CompanyDir + "param.vts";
    if (!visitor.LoadRegister(books.Param, param_path)) continue;
    double site_count = 0;
    const bool sites_followed = ReadCount(books.Param, param_path, kSites, visitor, site_count);
    state.SiteCount = site_count;
    visitor.CompanyFiles();
    if (sites_followed) WalkSites(state, books, visitor, param_path, site_count);
  }
  DoubtNothingSelected(comp_path, kCompanies, company_count, selected, visitor);
}

}  // namespace brondale
