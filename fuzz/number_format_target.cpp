// Fuzz target: one number format code, as TEXT() and cells spell values
// through it. Whatever the code, the formatter answers (a text, or none for
// a code it cannot read) and never crashes or throws.
#include <cstdint>
#include <string_view>

#include "workbook/number_format/number_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  static constexpr double kValues[] = {0, -1.5, 1234.5678, 45000.75, 1e-9, 1e300, -0.0001, 2958465.99999};
  for (double value : kValues) {
    brondale::ApplyNumberFormat(value, code, 0);
    brondale::ApplyNumberFormat(value, code, 1462);
  }
  brondale::ApplyTextFormat("abc", code);
  return 0;
}
