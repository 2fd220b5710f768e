// The values a cell can hold, and how error values are spelled.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brondale {

enum class CellKind : uint8_t { kEmpty, kNumber, kText, kBoolean, kError, kFormula };

// The first seven are those of every spreadsheet; the others come from newer
// versions' dynamic arrays, data types and connections, and travel as read.
enum class ErrorCode : uint8_t {
  kNull, kDiv0, kValue, kRef, kName, kNum, kNA,
  kSpill, kCalc, kField, kConnect, kBlocked, kBusy, kUnknown,
};

// "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#SPILL!"...
std::string_view ErrorText(ErrorCode code);
// The error spelled exactly `text`, if any.
std::optional<ErrorCode> ParseErrorText(std::string_view text);

}  // namespace brondale
