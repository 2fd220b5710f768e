// UTF-8 text as the model and the formula engine see it: characters (code
// points), not bytes, and letters without regard to case in every script,
// by Unicode's simple case mappings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brondale {

// The code point starting at text[pos]; pos moves past it. A byte that does
// not start a valid sequence stands for itself (read as Latin-1), so that no
// text is lost and every byte advances.
char32_t DecodeNext(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, char32_t code_point);

size_t CountChars(std::string_view text);
// Byte offset of character `index` (0-based); text.size() when beyond.
size_t CharOffset(std::string_view text, size_t index);

char32_t LowerCase(char32_t code_point);
char32_t UpperCase(char32_t code_point);
std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);

bool EqualNoCase(std::string_view a, std::string_view b);
// Text order of comparisons and sorted lookups: case ignored, accented
// Latin letters beside their base letter (é between e and f); texts equal
// but for accents are then ordered by code point, so only equal texts give 0.
int CompareNoCase(std::string_view a, std::string_view b);

// `text` in double quotes for a message: at most `max_chars` characters,
// then "..." and how long the whole is ("\"1+1+1+...\" (8193 characters)");
// control characters, NUL included, and bytes that are no UTF-8 written
// as \xNN, so that what a file holds never garbles the message.
std::string QuotedExcerpt(std::string_view text, size_t max_chars = 40);

}  // namespace brondale
