#include "workbook/package/sheet_writer.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_set>

#include "workbook/model/cell_name.hpp"
#include "workbook/package/xml_text.hpp"

namespace brondale {

std::optional<uint32_t> SharedStringsOut::FindPlainItem(std::string_view text) {
  const auto& plain = source_.plain_shared_strings;
  const uint32_t count = std::min<uint32_t>(book_.shared_string_count, static_cast<uint32_t>(plain.size()));
  // A save usually adds a handful of texts: scanning the table for each costs
  // less than indexing it. Past a few, the index pays.
  constexpr int kScansBeforeIndex = 8;
  if (!table_indexed_ && ++scans_ <= kScansBeforeIndex) {
    for (uint32_t i = 0; i < count; ++i) {
      if (plain[i] && book_.strings.Get(i) == text) return i;
    }
    return std::nullopt;
  }
  if (!table_indexed_) {
    table_indexed_ = true;
    table_index_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      if (plain[i]) table_index_.try_emplace(book_.strings.Get(i), i);
    }
  }
  auto found = table_index_.find(text);
  if (found == table_index_.end()) return std::nullopt;
  return found->second;
}

uint32_t SharedStringsOut::IndexOf(uint32_t id) {
  if (id < book_.shared_string_count) return id;
  const std::string_view text = book_.strings.Get(id);
  if (auto added = added_index_.find(text); added != added_index_.end()) return added->second;
  if (auto item = FindPlainItem(text)) return *item;
  const uint32_t index = book_.shared_string_count + static_cast<uint32_t>(added_.size());
  added_index_.emplace(text, index);
  added_.push_back(text);
  return index;
}

void AppendNumber(std::string& out, double number) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

namespace {

void AppendUnsigned(std::string& out, uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendColumnName(std::string& out, uint32_t col) {  // 0-based
  char letters[4];
  int n = 0;
  for (uint32_t c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out.push_back(letters[--n]);
}

class SheetWriter {
 public:
  SheetWriter(const Book& book, const Sheet& sheet, const SheetXml& kept, SharedStringsOut& strings)
      : book_(book), sheet_(sheet), kept_(kept), strings_(strings), p_(kept.prefix) {
    for (size_t i = 0; i < sheet.formulas().size(); ++i) {
      const Formula& f = sheet.formulas()[i];
      if (!f.shared_master) continue;
      const CellSlot* slot = sheet.Find(f.row, f.col);
      if (slot != nullptr && slot->kind == CellKind::kFormula && slot->id == i) live_shared_.insert(f.shared_index);
    }
  }

  std::string Write() {
    // Room for the whole part at once: growing by doubling would copy what
    // is written so far several times over (a row takes about 30 bytes and
    // a cell 35 to 70, more with a formula or a long text).
    size_t cells = 0;
    for (const auto& [row, slots] : sheet_.rows()) cells += slots.size();
    std::string out;
    out.reserve(kept_.head.size() + kept_.tail.size() + sheet_.rows().size() * 32 + cells * 72);
    AppendHead(out);
    const auto& rows = sheet_.rows();
    const auto& formats = sheet_.row_formats();
    auto row = rows.begin();
    auto format = formats.begin();
    while (row != rows.end() || format != formats.end()) {
      const uint32_t r = std::min(row != rows.end() ? row->first : UINT32_MAX,
                                  format != formats.end() ? format->row : UINT32_MAX);
      const bool has_cells = row != rows.end() && row->first == r;
      const RowFormat* row_format = format != formats.end() && format->row == r ? &*format : nullptr;
      out += '<';
      out += p_;
      out += "row r=\"";
      AppendUnsigned(out, r + 1);
      out += '"';
      if (row_format != nullptr) out += row_format->attributes;
      if (!has_cells) {
        out += "/>";
      } else {
        out += '>';
        for (const CellSlot& slot : row->second) AppendCell(out, r, slot);
        out += "</";
        out += p_;
        out += "row>";
      }
      if (has_cells) ++row;
      if (row_format != nullptr) ++format;
    }
    out += kept_.tail;
    return out;
  }

 private:
  // The head with its dimension naming the cells the sheet now holds.
  void AppendHead(std::string& out) const {
    const TagSpan dimension = FindStartTag(kept_.head, "dimension");
    if (dimension.begin == std::string_view::npos) {
      out += kept_.head;
      return;
    }
    std::string ref = "A1";
    const auto& rows = sheet_.rows();
    if (!rows.empty()) {
      uint32_t first_col = UINT32_MAX, last_col = 0;
      for (const auto& [r, cells] : rows) {
        first_col = std::min<uint32_t>(first_col, cells.front().col);
        last_col = std::max<uint32_t>(last_col, cells.back().col);
      }
      ref = CellName(rows.front().first + 1, first_col + 1);
      if (rows.back().first != rows.front().first || last_col != first_col) {
        ref += ":" + CellName(rows.back().first + 1, last_col + 1);
      }
    }
    const std::string_view head = kept_.head;
    out.append(head.substr(0, dimension.begin));
    out += WithAttribute(head.substr(dimension.begin, dimension.end - dimension.begin), "ref", ref);
    out.append(head.substr(dimension.end));
  }

  void AppendValueElement(std::string& out, std::string_view text) const {
    out += '<';
    out += p_;
    out += "v>";
    out += text;
    out += "</";
    out += p_;
    out += "v>";
  }

  void AppendCell(std::string& out, uint32_t row, const CellSlot& slot) {
    const CellExtra* extra = nullptr;
    if (!sheet_.cell_extras().empty()) {
      auto found = sheet_.cell_extras().find(Sheet::CellKey(row, slot.col));
      if (found != sheet_.cell_extras().end()) extra = &found->second;
    }
    const Formula* formula = slot.kind == CellKind::kFormula ? &sheet_.formulas()[slot.id] : nullptr;
    Value value;
    if (formula != nullptr) {
      value = formula->result;
    } else {
      value = Value{slot.kind, slot.code, slot.id, slot.number};
    }

    out += '<';
    out += p_;
    out += "c r=\"";
    AppendColumnName(out, slot.col);
    AppendUnsigned(out, row + 1);
    out += '"';
    if (slot.style != 0) {
      out += " s=\"";
      AppendUnsigned(out, slot.style);
      out += '"';
    }
    bool inline_text = false;
    switch (value.kind) {
      case CellKind::kText:
        if (formula != nullptr) {
          out += " t=\"str\"";
        } else if (strings_.has_table()) {
          out += " t=\"s\"";
        } else {
          out += " t=\"inlineStr\"";
          inline_text = true;
        }
        break;
      case CellKind::kBoolean: out += " t=\"b\""; break;
      case CellKind::kError: out += " t=\"e\""; break;
      default: break;
    }
    if (extra != nullptr) out += extra->attributes;
    if (formula == nullptr && value.kind == CellKind::kEmpty && (extra == nullptr || extra->children.empty())) {
      out += "/>";
      return;
    }
    out += '>';
    if (extra != nullptr) out += extra->children;
    if (formula != nullptr) AppendFormula(out, *formula);

    std::string& text = scratch_;
    text.clear();
    switch (value.kind) {
      case CellKind::kNumber:
        AppendNumber(text, value.number);
        AppendValueElement(out, text);
        break;
      case CellKind::kText:
        if (formula != nullptr) {
          AppendCellText(text, book_.strings.Get(value.string_id));
          AppendValueElement(out, text);
        } else if (inline_text) {
          out += '<';
          out += p_;
          out += "is><";
          out += p_;
          out += "t xml:space=\"preserve\">";
          AppendCellText(out, book_.strings.Get(value.string_id));
          out += "</";
          out += p_;
          out += "t></";
          out += p_;
          out += "is>";
        } else {
          AppendUnsigned(text, strings_.IndexOf(value.string_id));
          AppendValueElement(out, text);
        }
        break;
      case CellKind::kBoolean: AppendValueElement(out, value.code ? "1" : "0"); break;
      case CellKind::kError:
        AppendValueElement(out, ErrorText(static_cast<ErrorCode>(value.code)));
        break;
      default: break;
    }
    out += "</";
    out += p_;
    out += "c>";
  }

  // The formula as the file stored it where that still holds: a cell of a
  // shared run names the run while the run's first cell still holds it, and
  // otherwise carries its own text.
  void AppendFormula(std::string& out, const Formula& formula) const {
    const bool child = formula.shared_index >= 0 && !formula.shared_master;
    const bool as_stored = !child || live_shared_.contains(formula.shared_index);
    out += '<';
    out += p_;
    out += 'f';
    if (as_stored && formula.stored_attributes != kNoText) out += book_.strings.Get(formula.stored_attributes);
    if (child && as_stored) {
      out += "/>";
      return;
    }
    out += '>';
    AppendXmlEscaped(out, book_.strings.Get(formula.text_id));
    out += "</";
    out += p_;
    out += "f>";
  }

  const Book& book_;
  const Sheet& sheet_;
  const SheetXml& kept_;
  SharedStringsOut& strings_;
  const std::string& p_;
  std::unordered_set<int32_t> live_shared_;
  std::string scratch_;
};

}  // namespace

std::string WriteWorksheet(const Book& book, const Sheet& sheet, const SheetXml& kept, SharedStringsOut& strings) {
  return SheetWriter(book, sheet, kept, strings).Write();
}

}  // namespace brondale
