// Wildcard matching; see wildcard.hpp.
#include "workbook/formula/functions/wildcard.hpp"

#include "workbook/text/utf8_text.hpp"

namespace brondale {
namespace {

enum class TokenKind { kAny, kOne, kLiteral, kEnd };

struct Token {
  TokenKind kind;
  char32_t literal;
  size_t next;  // byte offset after the token
};

Token NextToken(std::string_view pattern, size_t pos) {
  if (pos >= pattern.size()) return {TokenKind::kEnd, 0, pos};
  if (pattern[pos] == '*') return {TokenKind::kAny, 0, pos + 1};
  if (pattern[pos] == '?') return {TokenKind::kOne, 0, pos + 1};
  if (pattern[pos] == '~' && pos + 1 < pattern.size() &&
      (pattern[pos + 1] == '*' || pattern[pos + 1] == '?' || pattern[pos + 1] == '~')) {
    return {TokenKind::kLiteral, static_cast<char32_t>(pattern[pos + 1]), pos + 2};
  }
  size_t next = pos;
  const char32_t cp = DecodeNext(pattern, next);
  return {TokenKind::kLiteral, LowerCase(cp), next};
}

// Greedy matching with one backtrack point (the last "*"): linear in
// practice and never exponential. With `prefix`, text left over after the
// pattern is allowed.
bool Match(std::string_view pattern, std::string_view text, bool prefix) {
  size_t p = 0, t = 0;
  size_t star_p = std::string_view::npos, star_t = 0;
  while (true) {
    const Token token = NextToken(pattern, p);
    if (token.kind == TokenKind::kEnd && (prefix || t >= text.size())) return true;
    if (token.kind == TokenKind::kAny) {
      p = token.next;
      star_p = p;
      star_t = t;
      continue;
    }
    if (t < text.size() && token.kind != TokenKind::kEnd) {
      size_t after = t;
      const char32_t c = DecodeNext(text, after);
      if (token.kind == TokenKind::kOne || LowerCase(c) == token.literal) {
        p = token.next;
        t = after;
        continue;
      }
    }
    // Mismatch: let the last "*" swallow one more character.
    if (star_p == std::string_view::npos || star_t >= text.size()) return false;
    DecodeNext(text, star_t);
    p = star_p;
    t = star_t;
  }
}

}  // namespace

bool HasWildcards(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*' || c == '?') return true;
    if (c == '~' && i + 1 < pattern.size() && (pattern[i + 1] == '*' || pattern[i + 1] == '?' || pattern[i + 1] == '~')) {
      return true;
    }
  }
  return false;
}

bool WildcardMatch(std::string_view pattern, std::string_view text) { return Match(pattern, text, false); }

std::optional<size_t> WildcardFind(std::string_view pattern, std::string_view text, size_t start) {
  size_t pos = CharOffset(text, start);
  for (size_t index = start;; ++index) {
    if (Match(pattern, text.substr(pos), true)) return index;
    if (pos >= text.size()) return std::nullopt;
    DecodeNext(text, pos);
  }
}

}  // namespace brondale
