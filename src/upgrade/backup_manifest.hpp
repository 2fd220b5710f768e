// The manifest of a backup taken during a run: which files of the data set
// the run was about to replace, and what they held before and after.
//
// A text file, `backup-manifest.tsv` in the backup folder, that grows a line
// per save, each appended (in one write) before that save can replace its
// file, and flushed to disk before the replacement:
//
//   brondale-upgrade backup manifest 1
//   data-root<TAB>/data/brondale/
//   file<TAB>North/budcons.vts<TAB>41872<TAB>SHA-256 before<TAB>41903<TAB>SHA-256 after
//   ...
//
// One "file" line per save, in the order of the saves, each written before
// its save can replace the file: the path relative to the data root ("/"
// between folders; a tab, line break or backslash in it escaped as \t, \n, \r
// and \\), the size in bytes and the SHA-256 (64 lowercase hex digits) of the
// content before the save, then of the content the save writes. The backup
// copy of the file lies in the backup folder at the same relative path. A
// file saved twice in one run has two lines, the second's "before" being the
// first's "after"; its backup copy is the content before the first. A last
// line without its line break was cut short by a crash while it was written;
// its save had not begun, and a reader passes over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brondale {

inline constexpr char kManifestName[] = "backup-manifest.tsv";

struct BackupEntry {
  std::string path;  // relative to the data root, "/" between folders
  uint64_t size_before = 0;
  std::string sha_before;
  uint64_t size_after = 0;
  std::string sha_after;
};

struct BackupManifest {
  std::string data_root;  // as the file system named it when the backup was taken
  std::vector<BackupEntry> entries;
};

// The header lines of a manifest for `data_root`, and the line of one save.
std::string ManifestHeader(const std::string& data_root);
std::string ManifestLine(const BackupEntry& entry);
// The header, then a line for each entry.
std::string ManifestText(const BackupManifest& manifest);

// Reads a manifest's text. Throws RunFault naming `manifest_path`, the line
// and what is wrong with it, for anything that is not a manifest as above
// (a missing header, an unknown line, a size or digest misspelled, a path
// that is absolute or climbs out with "..").
BackupManifest ParseManifest(std::string_view text, const std::string& manifest_path);

}  // namespace brondale
