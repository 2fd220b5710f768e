// The zip container of a spreadsheet package: reading its directory and
// parts from the file's bytes in memory, and writing a new archive that takes
// unchanged parts over as stored (no inflating and deflating again).
// Internal to the workbook component: no library type crosses this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brondale {

// A fault in the archive, in words a person can act on ("the part
// xl/worksheets/sheet1.xml is damaged: its checksum does not match").
struct ZipFault {
  std::string cause;
};

// How far a part may expand. A real workbook's parts stay far below these; a
// package that claims more is refused before any memory is given to it.
struct InflateBounds {
  uint64_t part_bytes = 64ull << 20;       // a part above this size...
  uint64_t part_ratio = 100;               // ...may expand at most this many times
  uint64_t total_bytes = 2048ull << 20;    // all inflated parts of a load together
};

// One entry of the archive's directory.
struct ZipEntry {
  std::string name;         // as stored, "\" separators turned into "/"
  uint16_t method = 0;      // 0 stored, 8 deflated
  uint16_t flags = 0;       // general purpose flags; bit 11: the name is UTF-8
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;        // inflated
  uint32_t dos_time = 0;    // date and time as the archive stores them
  uint32_t external_attributes = 0;
  uint64_t data_offset = 0;  // of the stored bytes within the archive
};

// The directory of an archive held in memory. The bytes must outlive it.
class ZipReader {
 public:
  // Reads the directory. Throws ZipFault when the bytes are no complete zip
  // archive (truncated, a damaged directory, an entry outside the file).
  explicit ZipReader(std::string_view bytes);

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The entry's stored bytes, as they lie in the archive.
  std::string_view Stored(const ZipEntry& entry) const {
    return bytes_.substr(entry.data_offset, entry.compressed_size);
  }

  // The entry's content, checked against its size and checksum, followed by
  // `padding` zero bytes that are not part of it. Counts what it inflates
  // against `bounds` over the reader's life. Throws ZipFault naming the part.
  std::string Inflate(const ZipEntry& entry, size_t padding = 0);

  void set_bounds(const InflateBounds& bounds) { bounds_ = bounds; }
  // What Inflate has inflated so far.
  uint64_t inflated() const { return inflated_; }

 private:
  std::string_view bytes_;
  std::vector<ZipEntry> entries_;
  InflateBounds bounds_;
  uint64_t inflated_ = 0;
};

// ZipReader::Inflate for an entry of `archive` whose directory was read
// before, counting into `inflated` against `bounds`.
std::string InflateEntry(std::string_view archive, const ZipEntry& entry, size_t padding, const InflateBounds& bounds,
                         uint64_t& inflated);

// Builds a new archive in memory, entry after entry.
class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Makes room for an archive of about `bytes`, sparing the copies of growth.
  void Reserve(size_t bytes);
  // Takes `entry` over with its stored bytes as they are.
  void AddStored(const ZipEntry& entry, std::string_view stored);
  // Deflates `content` into a new entry with that date and those attributes.
  void AddDeflated(const std::string& name, std::string_view content, uint32_t dos_time,
                   uint32_t external_attributes = 0, uint16_t flags = 0);
  // Closes the archive and gives its bytes. Throws ZipFault on a failure.
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A part deflated for an archive: its entry as the directory will say (no
// offset yet) and its stored bytes, ready for ZipWriter::AddStored.
struct DeflatedPart {
  ZipEntry entry;
  std::string stored;
};
DeflatedPart Deflate(const std::string& name, std::string_view content, uint32_t dos_time,
                     uint32_t external_attributes = 0, uint16_t flags = 0);

// The deflate level of rewritten parts. Measured on 34 MB of worksheet XML,
// libdeflate's level 1 runs three times as fast as level 6 for parts a fifth
// larger (24.8% of the XML against 20.6%); levels 2 to 4 cost more time than
// they save bytes.
inline constexpr int kDeflateLevel = 1;

// The current date and time as a zip archive stores them.
uint32_t DosTimeNow();

}  // namespace brondale
