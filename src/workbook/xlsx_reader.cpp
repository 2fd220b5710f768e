#include "workbook/xlsx_reader.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include "workbook/cell_name.hpp"
#include "workbook/formula_lexer.hpp"
#include "workbook/formula_parser.hpp"
#include "workbook/formula_printer.hpp"
#include "workbook/functions_date_serial.hpp"
#include "workbook/ooxml_escape.hpp"
#include "workbook/package_parts.hpp"
#include "workbook/workbook_error.hpp"
#include "workbook/xml_scan.hpp"

namespace brondale {
namespace {

[[noreturn]] void Fail(WorkbookErrorKind kind, const std::string& path, const std::string& cause) {
  throw WorkbookError(kind, "LoadBook", path, "", "cannot load " + path, cause);
}

// A fault in the package's content, reported with the path by ReadXlsx.
struct ContentFault {
  WorkbookErrorKind kind;
  std::string cause;
};

[[noreturn]] void Fault(std::string cause, WorkbookErrorKind kind = WorkbookErrorKind::kBadFormat) {
  throw ContentFault{kind, std::move(cause)};
}

std::string ReadWholeFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) Fail(WorkbookErrorKind::kNotFound, path, "no such file");
    Fail(WorkbookErrorKind::kIoError, path, std::strerror(err));
  }
  if (S_ISDIR(st.st_mode)) Fail(WorkbookErrorKind::kBadFormat, path, "it is a directory, not a workbook file");
  if (!S_ISREG(st.st_mode)) Fail(WorkbookErrorKind::kBadFormat, path, "it is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(WorkbookErrorKind::kIoError, path, std::strerror(errno));
  std::string bytes;
  bytes.resize(static_cast<size_t>(st.st_size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<size_t>(in.gcount()) != bytes.size()) {
    Fail(WorkbookErrorKind::kIoError, path, "the file could not be read to its end");
  }
  return bytes;
}

// Why bytes without the package signature are not a workbook, in words a person can use.
std::string DescribeForeignBytes(std::string_view bytes) {
  if (bytes.empty()) return "the file is empty";
  if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\xD0\xCF\x11\xE0", 4)) {
    return "it is an old binary spreadsheet or document file, not an Office Open XML package";
  }
  if (bytes.substr(0, 2) == "PK") return "the package is damaged (truncated or not a zip archive)";
  size_t printable = 0;
  const size_t probe = std::min<size_t>(bytes.size(), 512);
  for (size_t i = 0; i < probe; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 || c == '\n' || c == '\r' || c == '\t') ++printable;
  }
  if (printable == probe) return "it is a text file, not an Office Open XML spreadsheet package";
  return "it is not an Office Open XML spreadsheet package (no zip signature)";
}

// An XML schema boolean attribute: "1" or "true" ("0", "false" and absent are false).
bool IsTrue(std::string_view value) { return value == "1" || value == "true"; }

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "xl/" for "xl/workbook.xml".
std::string FolderOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(part.substr(0, slash + 1));
}

// The part a relationship target names, seen from the part in `folder`:
// absolute targets start at the package root, relative ones at the folder.
std::string ResolveTarget(const std::string& folder, std::string_view target) {
  const std::string joined = target.substr(0, 1) == "/" ? std::string(target) : folder + std::string(target);
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string path;
  for (std::string_view segment : segments) {
    if (!path.empty()) path += '/';
    path += segment;
  }
  return path;
}

struct Relationship {
  std::string type;
  std::string target;
};

class Package {
 public:
  static constexpr size_t kPadding = 16;

  explicit Package(const std::string& bytes)
      : stream_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), archive_(&stream_) {
    archive_.load();
  }

  const orcus::zip_archive& archive() const { return archive_; }

  bool Has(std::string_view part) const {
    for (size_t i = 0; i < archive_.get_file_entry_count(); ++i) {
      if (archive_.get_file_entry_name(i) == part) return true;
    }
    return false;
  }

  // The inflated part; throws a fault naming it when the package lacks it.
  std::string_view Read(const std::string& part) {
    if (!archive_.read_file_entry(part, buffer_)) Fault("the package lacks its part " + part);
    const size_t size = buffer_.size();
    // The XML parser may look a character past the end of a truncated part;
    // let it find zeros there rather than whatever follows in memory.
    buffer_.resize(size + kPadding, 0);
    return {reinterpret_cast<const char*>(buffer_.data()), size};
  }

  // The relationships of `part`, by id; empty when it has none.
  std::unordered_map<std::string, Relationship> Relationships(const std::string& part) {
    std::unordered_map<std::string, Relationship> rels;
    const std::string rels_part = FolderOf(part) + "_rels/" + part.substr(FolderOf(part).size()) + ".rels";
    if (!Has(rels_part)) return rels;
    struct Handler {
      std::unordered_map<std::string, Relationship>& rels;
      std::string folder;
      void Open(std::string_view name, const XmlAttributes& a) {
        if (name != "Relationship") return;
        rels[std::string(a.Get("Id"))] = {std::string(a.Get("Type")),
                                          a.Get("TargetMode") == "External"
                                              ? std::string(a.Get("Target"))
                                              : ResolveTarget(folder, a.Get("Target"))};
      }
      void Close(std::string_view) {}
      void Text(std::string_view) {}
    } handler{rels, FolderOf(part)};
    ScanXml(Read(rels_part), handler);
    return rels;
  }

 private:
  orcus::zip_archive_stream_blob stream_;
  orcus::zip_archive archive_;
  std::vector<unsigned char> buffer_;
};

const Relationship* FindByType(const std::unordered_map<std::string, Relationship>& rels,
                               std::string_view type_suffix) {
  for (const auto& [id, rel] : rels) {
    if (EndsWith(rel.type, type_suffix)) return &rel;
  }
  return nullptr;
}

struct SheetEntry {
  std::string name;
  std::string rel_id;
};

// workbook.xml: the sheets in order, and the workbook settings a save would lose.
std::vector<SheetEntry> ReadWorkbookPart(std::string_view xml, Book& book) {
  struct Handler {
    Book& book;
    std::vector<SheetEntry> sheets;
    void Open(std::string_view name, const XmlAttributes& a) {
      if (name == "sheet") {
        sheets.push_back({std::string(a.Get("name")), std::string(a.Get("id"))});
        const std::string_view state = a.Get("state", "visible");
        if (state != "visible") book.NoteNotCarried("hidden sheets");
      } else if (name == "definedName") {
        book.NoteNotCarried("defined names");
        int32_t sheet = -1;
        const std::string_view local = a.Get("localSheetId");
        if (!local.empty()) std::from_chars(local.data(), local.data() + local.size(), sheet);
        book.defined_names.push_back({std::string(a.Get("name")), sheet});
      } else if (name == "workbookProtection") {
        // Some writers put an empty element there, which protects nothing.
        for (size_t i = 0; i < a.count; ++i) {
          const std::string& value = a.items[i].second;
          if (value != "0" && value != "false") book.NoteNotCarried("workbook protection");
        }
      } else if (name == "workbookPr") {
        if (IsTrue(a.Get("date1904"))) {
          book.date1904 = true;
          book.NoteNotCarried("the 1904 date system");
        }
      } else if (name == "externalReference") {
        book.NoteNotCarried("links to other workbooks");
      }
    }
    void Close(std::string_view) {}
    void Text(std::string_view) {}
  } handler{book, {}};
  ScanXml(xml, handler);
  return std::move(handler.sheets);
}

// sharedStrings.xml: each item's text becomes a string of the pool, so that
// an item's index is its string id.
void ReadSharedStrings(std::string_view xml, Book& book) {
  struct Handler {
    Book& book;
    std::string text;
    bool in_text = false;
    int phonetic = 0;
    void Open(std::string_view name, const XmlAttributes&) {
      if (name == "si") {
        text.clear();
      } else if (name == "t") {
        in_text = phonetic == 0;
      } else if (name == "rPh") {
        ++phonetic;
        book.NoteNotCarried("phonetic guides");
      } else if (name == "rPr") {
        book.NoteNotCarried("formatted runs of text within cells");
      }
    }
    void Close(std::string_view name) {
      if (name == "si") {
        book.strings.Add(DecodeOoxmlEscapes(text));
      } else if (name == "t") {
        in_text = false;
      } else if (name == "rPh") {
        --phonetic;
      }
    }
    void Text(std::string_view chars) {
      if (in_text) text.append(chars);
    }
  } handler{book, {}};
  ScanXml(xml, handler);
}

// A W3C date-time ("2016-11-30T09:15:00Z") as seconds since 1970, UTC.
int64_t ParseW3cTime(const std::string& text) {
  struct tm parts {};
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                  &parts.tm_hour, &parts.tm_min, &parts.tm_sec) < 3) {
    return 0;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return static_cast<int64_t>(::timegm(&parts));
}

// docProps/core.xml and docProps/app.xml: the properties a save writes back.
void ReadDocumentProperties(std::string_view xml, DocumentProperties& properties) {
  struct Handler {
    DocumentProperties& properties;
    std::string* target = nullptr;
    std::string created;
    bool in_created = false;
    void Open(std::string_view name, const XmlAttributes&) {
      target = nullptr;
      in_created = name == "created";
      if (name == "title") target = &properties.title;
      if (name == "subject") target = &properties.subject;
      if (name == "creator") target = &properties.author;
      if (name == "keywords") target = &properties.keywords;
      if (name == "description") target = &properties.comments;
      if (name == "category") target = &properties.category;
      if (name == "contentStatus") target = &properties.status;
      if (name == "Company") target = &properties.company;
      if (name == "Manager") target = &properties.manager;
      if (name == "HyperlinkBase") target = &properties.hyperlink_base;
      if (target != nullptr) target->clear();
    }
    void Close(std::string_view) {
      if (in_created) properties.created = ParseW3cTime(created);
      target = nullptr;
      in_created = false;
    }
    void Text(std::string_view text) {
      if (target != nullptr) target->append(text);
      if (in_created) created.append(text);
    }
  } handler{properties, nullptr, {}, false};
  ScanXml(xml, handler);
}

// Serial number of an ISO 8601 date-time ("2016-11-30" or "2016-11-30T12:00:00").
std::optional<double> IsoDateSerial(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  const std::string copy(text);
  const int got = std::sscanf(copy.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
  if ((got != 3 && got != 6) || mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
  return static_cast<double>(DateToSerial(y, mo, d)) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}

// One worksheet part into `sheet`.
class SheetReader {
 public:
  SheetReader(Book& book, Sheet& sheet) : book_(book), sheet_(sheet) {}

  void Open(std::string_view name, const XmlAttributes& a) {
    if (after_data_) {
      if (depth_ == 0 && !IsCarriedTailElement(name)) book_.NoteNotCarried(DescribeTailElement(name));
      ++depth_;
      return;
    }
    if (name == "c") {
      OpenCell(a);
    } else if (name == "v" || name == "t") {
      if (in_cell_ && phonetic_ == 0) {
        collecting_ = true;
        if (name == "v") value_.clear();
      }
    } else if (name == "f") {
      OpenFormula(a);
    } else if (name == "is") {
      value_.clear();
    } else if (name == "rPh") {
      ++phonetic_;
      book_.NoteNotCarried("phonetic guides");
    } else if (name == "rPr") {
      book_.NoteNotCarried("formatted runs of text within cells");
    } else if (name == "row") {
      OpenRow(a);
    } else if (name == "col") {
      if (a.Has("width") || IsTrue(a.Get("customWidth"))) book_.NoteNotCarried("column widths");
      if (IsTrue(a.Get("hidden"))) book_.NoteNotCarried("hidden columns");
      if (a.Get("style", "0") != "0") book_.NoteNotCarried("cell formats (fonts, fills, borders, number formats)");
    } else if (name == "tabColor") {
      book_.NoteNotCarried("sheet tab colours");
    } else if (name == "pane") {
      book_.NoteNotCarried("frozen or split panes");
    }
  }

  void Close(std::string_view name) {
    if (after_data_) {
      --depth_;
      return;
    }
    if (name == "c") {
      CloseCell();
    } else if (name == "v" || name == "t") {
      collecting_ = false;
    } else if (name == "f") {
      in_formula_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "sheetData") {
      after_data_ = true;
      depth_ = 0;
    }
  }

  void Text(std::string_view chars) {
    if (collecting_) {
      value_.append(chars);
    } else if (in_formula_) {
      formula_.append(chars);
    }
  }

 private:
  std::string Where() const { return "cell " + CellName(row_, col_) + " of sheet '" + sheet_.name() + "'"; }

  void OpenRow(const XmlAttributes& a) {
    const std::string_view r = a.Get("r");
    if (!r.empty()) {
      int64_t row = 0;
      auto result = std::from_chars(r.data(), r.data() + r.size(), row);
      if (result.ec != std::errc() || row < 1 || row > kMaxRows) {
        Fault("sheet '" + sheet_.name() + "' has a row numbered \"" + std::string(r) + "\"");
      }
      row_ = row;
    } else {
      ++row_;
    }
    col_ = 0;
    if (IsTrue(a.Get("customHeight"))) book_.NoteNotCarried("row heights");
    if (IsTrue(a.Get("hidden"))) book_.NoteNotCarried("hidden rows");
    if (IsTrue(a.Get("customFormat"))) book_.NoteNotCarried("cell formats (fonts, fills, borders, number formats)");
  }

  void OpenCell(const XmlAttributes& a) {
    const std::string_view ref = a.Get("r");
    if (!ref.empty()) {
      RefEnd address;
      if (!ParseCellAddress(ref, address)) {
        Fault("sheet '" + sheet_.name() + "' has a cell at \"" + std::string(ref) + "\"");
      }
      row_ = address.row;
      col_ = address.col;
    } else {
      if (row_ == 0) row_ = 1;
      if (++col_ > kMaxCols) Fault("sheet '" + sheet_.name() + "' has a row longer than a worksheet allows");
    }
    type_ = a.Get("t", "n");
    if (a.Get("s", "0") != "0") book_.NoteNotCarried("cell formats (fonts, fills, borders, number formats)");
    in_cell_ = true;
    value_.clear();
    has_formula_ = false;
    formula_.clear();
    shared_child_ = false;
    shared_master_ = false;
  }

  void OpenFormula(const XmlAttributes& a) {
    if (!in_cell_) return;
    has_formula_ = true;
    in_formula_ = true;
    const std::string_view kind = a.Get("t", "normal");
    if (kind == "shared") {
      shared_index_ = std::string(a.Get("si"));
      shared_master_ = a.Has("ref");
      shared_child_ = !shared_master_;
    } else if (kind == "array") {
      book_.NoteNotCarried("array formulas");
    } else if (kind == "dataTable") {
      book_.NoteNotCarried("data tables");
    }
  }

  std::string ExpandShared() {
    auto master = shared_.find(shared_index_);
    if (master == shared_.end()) {
      Fault(Where() + " refers to shared formula " + shared_index_ + ", which no earlier cell defines");
    }
    try {
      std::unique_ptr<Node> tree = ParseFormula(master->second.text);
      ShiftReferences(*tree, static_cast<int32_t>(row_ - master->second.row),
                      static_cast<int32_t>(col_ - master->second.col));
      return PrintFormula(*tree);
    } catch (const FormulaSyntaxError& e) {
      Fault(Where() + " shares the formula \"=" + master->second.text + "\", which cannot be read: " + e.what());
    }
  }

  // The cell's own value, or a formula's cached result, from its type and text.
  Value ReadValue() {
    Value value;
    if (type_ == "inlineStr" || type_ == "str") {
      value_ = DecodeOoxmlEscapes(value_);
      if (!value_.empty()) {
        // The writer has no boolean or error results and stores them as their
        // spelling; a formula's result spelled so is taken back as what it was.
        if (auto code = ParseErrorText(value_); code && has_formula_) {
          value.kind = CellKind::kError;
          value.code = static_cast<uint8_t>(*code);
        } else if (has_formula_ && type_ == "str" && (value_ == "TRUE" || value_ == "FALSE")) {
          value.kind = CellKind::kBoolean;
          value.code = value_ == "TRUE";
        } else {
          value.kind = CellKind::kText;
          value.string_id = book_.strings.Add(value_);
        }
      }
      return value;
    }
    // Indented packages may put blanks around a value.
    const size_t first = value_.find_first_not_of(" \t\r\n");
    value_.erase(0, first == std::string::npos ? value_.size() : first);
    value_.erase(value_.find_last_not_of(" \t\r\n") + 1);
    if (value_.empty()) return value;
    if (type_ == "n") {
      double number = 0;
      auto result = std::from_chars(value_.data(), value_.data() + value_.size(), number);
      if (result.ec != std::errc() || result.ptr != value_.data() + value_.size() || !std::isfinite(number)) {
        Fault(Where() + " holds \"" + value_ + "\", which is not a number");
      }
      value.kind = CellKind::kNumber;
      value.number = number;
    } else if (type_ == "s") {
      uint64_t index = 0;
      auto result = std::from_chars(value_.data(), value_.data() + value_.size(), index);
      if (result.ec != std::errc() || index >= shared_string_count_) {
        Fault(Where() + " refers to shared text " + value_ + ", which the package does not hold");
      }
      if (!book_.strings.Get(static_cast<uint32_t>(index)).empty()) {
        value.kind = CellKind::kText;
        value.string_id = static_cast<uint32_t>(index);
      }
    } else if (type_ == "b") {
      value.kind = CellKind::kBoolean;
      value.code = value_ == "1" || value_ == "true";
    } else if (type_ == "e") {
      auto code = ParseErrorText(value_);
      if (!code) Fault(Where() + " holds the unknown error \"" + value_ + "\"");
      value.kind = CellKind::kError;
      value.code = static_cast<uint8_t>(*code);
    } else if (type_ == "d") {
      auto serial = IsoDateSerial(value_);
      if (!serial) Fault(Where() + " holds the date \"" + value_ + "\", which cannot be read");
      value.kind = CellKind::kNumber;
      value.number = *serial;
    } else {
      Fault(Where() + " has the unknown type \"" + type_ + "\"");
    }
    return value;
  }

  void CloseCell() {
    in_cell_ = false;
    // A run of similar formulas is stored once, on its first cell; each
    // other cell of the run names it and becomes its own formula, the first
    // one's with the relative references moved by the distance between them.
    // A child that carries a text of its own is an ordinary formula.
    if (shared_master_ && !formula_.empty()) {
      shared_[shared_index_] = SharedFormula{formula_, row_, col_};
    } else if (shared_child_ && formula_.empty()) {
      formula_ = ExpandShared();
    }
    const Value value = ReadValue();
    const auto row = static_cast<uint32_t>(row_ - 1);
    const auto col = static_cast<uint16_t>(col_ - 1);
    if (has_formula_ && !formula_.empty()) {
      // A formula that is nothing but an error literal is that error as a constant.
      if (auto code = ParseErrorText(formula_)) {
        CellSlot& slot = sheet_.Put(row, col);
        slot = CellSlot{col, CellKind::kError, static_cast<uint8_t>(*code), 0, 0};
        return;
      }
      auto& formulas = sheet_.formulas();
      formulas.push_back(Formula{book_.strings.Add(formula_), value, nullptr, row, col});
      CellSlot& slot = sheet_.Put(row, col);
      slot = CellSlot{col, CellKind::kFormula, 0, static_cast<uint32_t>(formulas.size() - 1), 0};
      return;
    }
    if (value.kind == CellKind::kEmpty) return;
    CellSlot& slot = sheet_.Put(row, col);
    slot = CellSlot{col, value.kind, value.code, value.string_id, value.number};
  }

 public:
  size_t shared_string_count_ = 0;

 private:
  Book& book_;
  Sheet& sheet_;
  int64_t row_ = 0;
  int64_t col_ = 0;
  std::string type_;
  std::string value_;
  std::string formula_;
  bool in_cell_ = false;
  bool collecting_ = false;
  bool in_formula_ = false;
  bool has_formula_ = false;
  bool shared_child_ = false;
  bool shared_master_ = false;
  std::string shared_index_;
  struct SharedFormula {
    std::string text;
    int64_t row;
    int64_t col;
  };
  std::unordered_map<std::string, SharedFormula> shared_;
  int phonetic_ = 0;
  bool after_data_ = false;
  int depth_ = 0;
};

void ReadPackage(Package& package, Book& book) {
  NoteUncarriedParts(package.archive(), book);
  for (const char* part : {"docProps/core.xml", "docProps/app.xml"}) {
    if (package.Has(part)) ReadDocumentProperties(package.Read(part), book.properties);
  }

  const auto root_rels = package.Relationships("");
  const Relationship* office = FindByType(root_rels, "/officeDocument");
  const std::string workbook_part = office ? office->target : "xl/workbook.xml";
  if (!package.Has(workbook_part)) {
    if (package.Has("mimetype") || package.Has("content.xml")) {
      Fault("it is an OpenDocument file, not an Office Open XML spreadsheet package");
    }
    if (office || package.Has("[Content_Types].xml")) {
      Fault("it is an Office Open XML package without a workbook (a document or presentation?)");
    }
    Fault("it is a zip archive, not an Office Open XML spreadsheet package");
  }
  std::vector<SheetEntry> entries = ReadWorkbookPart(package.Read(workbook_part), book);
  const auto rels = package.Relationships(workbook_part);

  // Some writers list the shared texts in the content types but not among
  // the workbook's relationships; take the part where it is.
  const Relationship* strings_rel = FindByType(rels, "/sharedStrings");
  const std::string strings_part = strings_rel ? strings_rel->target : FolderOf(workbook_part) + "sharedStrings.xml";
  if (strings_rel || package.Has(strings_part)) ReadSharedStrings(package.Read(strings_part), book);
  const size_t shared_string_count = book.strings.size();

  for (const SheetEntry& entry : entries) {
    auto rel = rels.find(entry.rel_id);
    if (rel == rels.end()) Fault("the workbook lists sheet '" + entry.name + "' without its part");
    if (!EndsWith(rel->second.type, "/worksheet")) {
      book.NoteNotCarried("chart sheets or dialog sheets");
      continue;
    }
    book.sheets.emplace_back(entry.name);
    SheetReader reader(book, book.sheets.back());
    reader.shared_string_count_ = shared_string_count;
    ScanXml(package.Read(rel->second.target), reader);
  }
}

}  // namespace

std::unique_ptr<Book> ReadXlsx(const std::string& system_path) {
  const std::string bytes = ReadWholeFile(system_path);
  if (bytes.size() < 4 || bytes.compare(0, 4, "PK\x03\x04") != 0) {
    Fail(WorkbookErrorKind::kBadFormat, system_path, DescribeForeignBytes(bytes));
  }
  auto book = std::make_unique<Book>();
  try {
    Package package(bytes);
    ReadPackage(package, *book);
  } catch (const ContentFault& fault) {
    Fail(fault.kind, system_path, fault.cause);
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(WorkbookErrorKind::kBadFormat, system_path, std::string("the package is damaged (") + e.what() + ")");
  }
  if (book->sheets.empty()) Fail(WorkbookErrorKind::kBadFormat, system_path, "the package holds no worksheet");
  for (Sheet& sheet : book->sheets) sheet.Compact();
  return book;
}

}  // namespace brondale
