#include "workbook/model/cell_value.hpp"

#include <array>

namespace brondale {
namespace {

constexpr std::array<std::string_view, 14> kErrorTexts = {
    "#NULL!", "#DIV/0!", "#VALUE!",   "#REF!",    "#NAME?",  "#NUM!",  "#N/A",
    "#SPILL!", "#CALC!", "#FIELD!", "#CONNECT!", "#BLOCKED!", "#BUSY!", "#UNKNOWN!"};

}  // namespace

std::string_view ErrorText(ErrorCode code) { return kErrorTexts[static_cast<size_t>(code)]; }

std::optional<ErrorCode> ParseErrorText(std::string_view text) {
  for (size_t i = 0; i < kErrorTexts.size(); ++i) {
    if (kErrorTexts[i] == text) return static_cast<ErrorCode>(i);
  }
  return std::nullopt;
}

}  // namespace brondale
