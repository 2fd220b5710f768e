// brondale-sample-data: writes a revision 3.28 sample data set into DIR (see
// sample_data.hpp for the layout). Exit status: 0 done, 1 failure (including
// an existing comp.vts in DIR, which is never overwritten), 64 bad usage.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "sample_data.hpp"
#include "workbook/workbook_error.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 64;

constexpr std::string_view kUsage =
    "usage: brondale-sample-data [options] DIR\n"
    "Writes a revision 3.28 sample data set (comp.vts, files.vts, assets.vts and\n"
    "the company and site folders) into DIR, creating DIR if missing. Refuses to\n"
    "run when DIR already holds a comp.vts.\n"
    "\n"
    "options:\n"
    "  --companies N     companies in the register, 0 to 999 (default 3)\n"
    "  --sites N         sites per company, 0 to 999 (default 3)\n"
    "  --unselected P    percent of entries not flagged \"Y\", 0 to 100 (default 25;\n"
    "                    the first company and each first site are always \"Y\";\n"
    "                    above 0, at least one company and one site are not)\n"
    "  --cells N         rough count of filler cells per sheet, 0 to 100000 (default 60)\n"
    "  --seed N          seed of the generated figures (default 20150302); the\n"
    "                    same options always give the same data set\n"
    "  --help            print this text\n";

class UsageError {
 public:
  explicit UsageError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

template <typename Number>
Number ParseNumber(std::string_view option, std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw UsageError("option " + std::string(option) + " needs a whole number, not '" + std::string(text) + "'");
  }
  return value;
}

struct CommandLine {
  brondale::SampleOptions options;
  std::string dir;
  bool help = false;
};

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool dir_seen = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      return line;
    }
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      // Both "--name value" and "--name=value".
      std::string_view name = arg;
      std::string_view value;
      bool has_value = false;
      if (const size_t equals = arg.find('='); equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        has_value = true;
      }
      if (name != "--companies" && name != "--sites" && name != "--unselected" && name != "--cells" &&
          name != "--seed") {
        throw UsageError("unknown option " + std::string(name));
      }
      if (!has_value) {
        if (i + 1 >= argc) throw UsageError("option " + std::string(name) + " needs a value");
        value = argv[++i];
      }
      brondale::SampleOptions& options = line.options;
      if (name == "--companies") {
        options.companies = ParseNumber<int>(name, value);
      } else if (name == "--sites") {
        options.sites = ParseNumber<int>(name, value);
      } else if (name == "--unselected") {
        options.unselected_percent = ParseNumber<int>(name, value);
      } else if (name == "--cells") {
        options.cells = ParseNumber<int>(name, value);
      } else {
        options.seed = ParseNumber<uint64_t>(name, value);
      }
      continue;
    }
    if (dir_seen) throw UsageError("more than one DIR given");
    line.dir = arg;
    dir_seen = true;
  }
  if (!dir_seen) throw UsageError("no DIR given");
  const brondale::SampleOptions& options = line.options;
  // Range checks here too, so that out-of-range values count as bad usage.
  if (options.companies < 0 || options.companies > 999) throw UsageError("--companies must be 0 to 999");
  if (options.sites < 0 || options.sites > 999) throw UsageError("--sites must be 0 to 999");
  if (options.unselected_percent < 0 || options.unselected_percent > 100) {
    throw UsageError("--unselected must be 0 to 100");
  }
  if (options.cells < 0 || options.cells > 100000) throw UsageError("--cells must be 0 to 100000");
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  try {
    line = ParseCommandLine(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "brondale-sample-data: " << error.message() << "\n" << kUsage;
    return kExitUsage;
  }
  if (line.help) {
    std::cout << kUsage;
    return 0;
  }
  try {
    const brondale::SampleSummary summary = brondale::WriteSampleDataSet(line.dir, line.options);
    std::cout << "Sample data set written to " << summary.dir << ": " << summary.selected_companies << "/"
              << summary.companies << " companies selected, " << summary.selected_sites << "/"
              << summary.sites << " sites selected, " << summary.files << " files\n";
    return 0;
  } catch (const brondale::WorkbookError& error) {
    std::cerr << "brondale-sample-data: " << error.what() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "brondale-sample-data: " << error.what() << "\n";
  }
  return kExitFailure;
}
