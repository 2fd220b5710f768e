// Temporary folders and small workbook files for the workbook tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brondale::testing {

// The names of the entries in the folder at `path`, sorted.
std::vector<std::string> FolderEntries(const std::string& path);

// A fresh folder under the system's temporary folder, removed with its
// content when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;
  // The names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const { return FolderEntries(path_); }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);

// Writes a zip archive of `parts` (name, content), stored without
// compression, so a test can make a spreadsheet package part by part.
void WriteStoredZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts);
// The same with every part deflated, as spreadsheet applications store them.
void WriteDeflatedZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts);

// An entry of a zip archive as it lies in the file, for archives whose
// entries a test makes, damages or compares byte for byte.
struct RawZipEntry {
  std::string name;
  uint16_t method = 0;   // 0 stored, 8 deflated
  uint32_t crc = 0;
  uint64_t size = 0;     // inflated, as the directory states it
  std::string stored;    // the bytes as they lie in the archive
  uint32_t dos_time = 0;
  // Written as streaming writers do: the local header without checksum and
  // sizes, a data descriptor after the bytes giving them.
  bool data_descriptor = false;
};
RawZipEntry StoredEntry(const std::string& name, const std::string& content);
RawZipEntry DeflatedEntry(const std::string& name, const std::string& content);
// `size` zero bytes deflated, made a piece at a time so that a part of a
// gigabyte costs the test no more memory than its compressed form.
RawZipEntry DeflatedZeros(const std::string& name, uint64_t size);
// Writes the entries as they are, sizes below 4 GiB.
void WriteRawZip(const std::string& path, const std::vector<RawZipEntry>& entries);
// The entries of the archive at `path`, in its order, as stored.
std::vector<RawZipEntry> ReadRawZip(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Writes at `path` a minimal spreadsheet package of worksheets, each given
// as (name, the XML inside its <sheetData>), and `workbook_extra` after the
// sheets in its workbook part (a <calcPr/>, <definedNames>).
void WriteSheetsPackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& sheets,
                        const std::string& workbook_extra = "");

// The inflated content of the entry `name` of the zip archive at `path`;
// throws std::runtime_error when there is none.
std::string ReadZipEntry(const std::string& path, const std::string& name);
// The names of the archive's entries, in its order.
std::vector<std::string> ZipEntryNames(const std::string& path);

// Runs `python -I script args...` and gives its standard output. A script
// that cannot start or exits non-zero throws with its standard error, so the
// test fails with the script's own explanation; -I keeps a PYTHONPATH meant
// for another interpreter from leaking in. Standard error passes through a
// file in `dir`.
std::string RunPythonScript(const TempDir& dir, const std::string& python, const std::string& script,
                            const std::vector<std::string>& args);

// Bytes from their hexadecimal spelling, as the scripts print texts.
std::string FromHex(const std::string& hex);

// A cell's row and column from its name: "B3" -> {3, 2}.
std::pair<int32_t, int32_t> RowCol(const std::string& coordinate);

// The number spelled exactly `text` by a script; throws std::runtime_error
// for anything else.
double ParseDouble(const std::string& text);

// The fields of a line of the scripts' output, split at every tab.
std::vector<std::string> SplitTabs(const std::string& line);

}  // namespace brondale::testing
