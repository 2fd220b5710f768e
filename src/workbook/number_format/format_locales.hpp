// The month and day names that date sections of number formats show in the
// languages a format's locale tag ([$-407], [$€-40C]) may name. Internal to
// the workbook component.
//
// English is the default; the other languages are those whose names
// spreadsheet applications agree on closely enough to write (German, French,
// Spanish, Italian, Dutch, Portuguese, Russian, Swedish, Danish,
// Norwegian). A format naming another language shows its numbers but no
// names (see FormatDateTimeSection).
#pragma once

#include <cstdint>
#include <string_view>

namespace brondale {

struct DateNames {
  uint16_t language = 0;  // the primary language of a Windows locale id (0x07 German)
  std::string_view months[12];
  std::string_view short_months[12];
  // The months as a date with its day spells them ("15 марта"), where the
  // language has such a form; empty otherwise.
  std::string_view day_months[12];
  std::string_view days[7];  // Sunday first
  std::string_view short_days[7];
};

// The names for locale id `locale` (its low 10 bits name the language):
// English for 0 and for the English locales, nullptr for a language of
// which no names are known.
const DateNames* DateNamesFor(uint32_t locale);

}  // namespace brondale
