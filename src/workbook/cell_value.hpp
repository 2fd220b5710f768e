// The values a cell can hold, and how error values are spelled.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brondale {

enum class CellKind : uint8_t { kEmpty, kNumber, kText, kBoolean, kError, kFormula };

enum class ErrorCode : uint8_t { kNull, kDiv0, kValue, kRef, kName, kNum, kNA };

// "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A".
std::string_view ErrorText(ErrorCode code);
// The error spelled exactly `text`, if any.
std::optional<ErrorCode> ParseErrorText(std::string_view text);

}  // namespace brondale
