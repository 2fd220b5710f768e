#include "upgrade/backup_manifest.hpp"

#include <charconv>

#include "upgrade/run_fault.hpp"

namespace brondale {
namespace {

constexpr char kHeader[] = "brondale-upgrade backup manifest 1";

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// The text `escaped` stands for, or false when it holds an escape not made by Escape.
bool Unescape(std::string_view escaped, std::string& out) {
  out.clear();
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      out += escaped[i];
      continue;
    }
    if (++i == escaped.size()) return false;
    switch (escaped[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

bool ParseSize(std::string_view text, uint64_t& size) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool IsDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A path the restore may write: relative, every part a name.
bool IsInsidePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string ManifestHeader(const std::string& data_root) {
  return std::string(kHeader) + "\n" + "data-root\t" + Escape(data_root) + "\n";
}

std::string ManifestLine(const BackupEntry& entry) {
  return "file\t" + Escape(entry.path) + "\t" + std::to_string(entry.size_before) + "\t" + entry.sha_before + "\t" +
         std::to_string(entry.size_after) + "\t" + entry.sha_after + "\n";
}

std::string ManifestText(const BackupManifest& manifest) {
  std::string text = ManifestHeader(manifest.data_root);
  for (const BackupEntry& entry : manifest.entries) text += ManifestLine(entry);
  return text;
}

BackupManifest ParseManifest(std::string_view text, const std::string& manifest_path) {
  BackupManifest manifest;
  int line_number = 0;
  const auto fail = [&](const std::string& cause) {
    throw RunFault("read the backup's manifest", manifest_path, "line " + std::to_string(line_number), cause);
  };
  // A line cut short by a crash: its save had not begun.
  text = text.substr(0, text.rfind('\n') + 1);
  if (text.empty()) {
    ++line_number;
    fail("the manifest holds no complete line; it was not written by this program, or a crash cut it short");
  }
  bool has_root = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++line_number;
    if (line_number == 1) {
      if (line != kHeader) fail("the first line is not \"" + std::string(kHeader) + "\"");
      continue;
    }
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields[0] == "data-root" && fields.size() == 2 && !has_root) {
      if (!Unescape(fields[1], manifest.data_root)) fail("the data root's text holds an unknown escape");
      has_root = true;
    } else if (fields[0] == "file" && fields.size() == 6) {
      BackupEntry entry;
      if (!Unescape(fields[1], entry.path)) fail("the path holds an unknown escape");
      if (!IsInsidePath(entry.path)) fail("the path \"" + entry.path + "\" does not lie inside the data set");
      if (!ParseSize(fields[2], entry.size_before) || !ParseSize(fields[4], entry.size_after)) {
        fail("a size is not a whole number of bytes");
      }
      if (!IsDigest(fields[3]) || !IsDigest(fields[5])) fail("a SHA-256 digest is not 64 lowercase hex digits");
      entry.sha_before = fields[3];
      entry.sha_after = fields[5];
      manifest.entries.push_back(std::move(entry));
    } else {
      fail("the line is neither the data root nor a file's entry");
    }
  }
  if (!has_root) fail("the manifest names no data root");
  return manifest;
}

}  // namespace brondale
