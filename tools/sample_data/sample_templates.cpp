/*
 * Turns template bytes built into the program into an open workbook by way of the disk: find by
 * name, write to the target path, load that path, then compare sheet names.
 */
#include "sample_templates.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "embedded_templates.hpp"
#include "sample_data.hpp"
#include "workbook/file_path.hpp"

namespace brondale {
namespace {

const EmbeddedTemplate& FindTemplate(std::string_view name) {
  for (const EmbeddedTemplate& found : EmbeddedTemplates()) {
    if (found.name == name) return found;
  }
  throw SampleDataError("no built-in template named " + std::string(name));
}

void WriteBytes(const EmbeddedTemplate& source, const std::string& system_path) {
  std::ofstream out(system_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(source.bytes), static_cast<std::streamsize>(source.size));
  // Closing flushes buffered bytes, so the one test after it catches a failed open, write or
  // flush.
  out.close();
  if (!out) {
    throw SampleDataError("cannot write " + system_path + " from the template " + std::string(source.name));
  }
}

// Empty text marks the first name, so A and B give 'A', 'B'.
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "'" : ", '") + name + "'";
  return text;
}

}  // namespace

void StartFromTemplate(Workbook& book, std::string_view template_name, const std::string& path,
                       const std::vector<std::string>& sheet_names) {
  // Looked up before the write, so an unknown name throws while any file at the path is still
  // intact.
  const EmbeddedTemplate& source = FindTemplate(template_name);
  WriteBytes(source, ToSystemPath(path));
  int16_t file_type = 0;
  book.LoadBook(path, file_type);
  std::vector<std::string> found;
  for (int32_t sheet = 1; sheet <= book.SheetCount(); ++sheet) found.push_back(book.SheetName(sheet));
  // Vector equality covers count, order and exact spelling.
  if (found != sheet_names) {
    throw SampleDataError("the template " + std::string(template_name) + " has the sheets " + Listed(found) +
                          "; the generator needs " + Listed(sheet_names));
  }
}

}  // namespace brondale
