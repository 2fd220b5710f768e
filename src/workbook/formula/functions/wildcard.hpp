// Wildcard patterns of criteria, lookups and SEARCH: "*" any run of
// characters, "?" one character, "~" makes the next character literal.
// Letters match without regard to case; characters, not bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace brondale {

// Whether `pattern` must be matched as a pattern rather than compared as
// text: it has "*" or "?", or "~" escaping one of "*", "?", "~".
bool HasWildcards(std::string_view pattern);

// Whether the whole of `text` matches `pattern`.
bool WildcardMatch(std::string_view pattern, std::string_view text);

// The character index (0-based) of the first match of `pattern` in `text`
// starting at character `start` or later: a match may end anywhere.
std::optional<size_t> WildcardFind(std::string_view pattern, std::string_view text, size_t start);

}  // namespace brondale
