#include "workbook/package/package_parts.hpp"

#include "workbook/package/xml_scan.hpp"

namespace brondale {

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string FolderOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(part.substr(0, slash + 1));
}

std::string RelationshipsPartOf(std::string_view part) {
  const std::string folder = FolderOf(part);
  return folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

std::string ResolveTarget(std::string_view folder, std::string_view target) {
  std::string joined = !target.empty() && target.front() == '/' ? std::string(target)
                                                                 : std::string(folder) + std::string(target);
  for (char& c : joined) {
    if (c == '\\') c = '/';
  }
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string path;
  for (std::string_view segment : segments) {
    if (!path.empty()) path += '/';
    path += segment;
  }
  return path;
}

bool TypeEndsWith(std::string_view type, std::string_view suffix) {
  return type.size() >= suffix.size() && type.substr(type.size() - suffix.size()) == suffix;
}

PackageParts::PackageParts(const std::vector<ZipEntry>& entries) : entries_(entries) {
  by_name_.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) by_name_.emplace(LowerCase(entries[i].name), i);
}

std::optional<size_t> PackageParts::Find(std::string_view part) const {
  if (!part.empty() && part.front() == '/') part.remove_prefix(1);
  auto found = by_name_.find(LowerCase(part));
  if (found == by_name_.end()) return std::nullopt;
  return found->second;
}

std::string PackageParts::ContentType(std::string_view part) const {
  const std::string lower = LowerCase(part);
  for (const auto& [name, type] : overrides_) {
    if (name == lower) return type;
  }
  const size_t dot = lower.rfind('.');
  if (dot == std::string::npos) return "";
  auto found = defaults_.find(lower.substr(dot + 1));
  return found == defaults_.end() ? "" : found->second;
}

std::optional<std::string> PackageParts::PartOfType(std::string_view suffix) const {
  for (const auto& [name, type] : overrides_) {
    if (TypeEndsWith(type, suffix)) return name;
  }
  return std::nullopt;
}

void PackageParts::ReadContentTypes(std::string_view xml) {
  struct Handler {
    PackageParts& parts;
    void Open(std::string_view name, const XmlAttributes& a) {
      if (name == "Default") {
        parts.defaults_[LowerCase(a.Get("Extension"))] = std::string(a.Get("ContentType"));
      } else if (name == "Override") {
        std::string_view part = a.Get("PartName");
        if (!part.empty() && part.front() == '/') part.remove_prefix(1);
        parts.overrides_.emplace_back(LowerCase(part), std::string(a.Get("ContentType")));
      }
    }
    void Close(std::string_view) {}
    void Text(std::string_view) {}
  } handler{*this};
  ScanXml(xml, handler);
}

std::vector<Relationship> ReadRelationships(std::string_view xml, std::string_view source_folder) {
  struct Handler {
    std::vector<Relationship> rels;
    std::string_view folder;
    void Open(std::string_view name, const XmlAttributes& a) {
      if (name != "Relationship") return;
      Relationship rel;
      rel.id = a.Get("Id");
      rel.type = a.Get("Type");
      rel.external = a.Get("TargetMode") == "External";
      rel.target = rel.external ? std::string(a.Get("Target")) : ResolveTarget(folder, a.Get("Target"));
      rels.push_back(std::move(rel));
    }
    void Close(std::string_view) {}
    void Text(std::string_view) {}
  } handler{{}, source_folder};
  ScanXml(xml, handler);
  return std::move(handler.rels);
}

}  // namespace brondale
