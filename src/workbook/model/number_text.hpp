// How numbers are spelled as cell texts, and which texts are numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brondale {

// General display: the shortest spelling (at most 15 significant digits) that
// reads back as the same value, or the 15-digit spelling when none does; no
// grouping; plain decimals from 1E-05 up to below 1E+15, scientific outside
// ("1E+15", "1.5E-07"). Zero of either sign is "0". value must be finite.
std::string FormatNumber(double value);

// The number whose FormatNumber spelling is exactly `text`, if there is one.
// "3.29", "12" and "-0.5" are numbers; "3.280", "3.28 ", "+1", ".5", "1e5" and
// "E113" are not, so a text entry comes back from the cell exactly as entered.
std::optional<double> ParseCanonicalNumber(std::string_view text);

}  // namespace brondale
