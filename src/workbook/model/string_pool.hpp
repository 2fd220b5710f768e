// Append-only store of a workbook's texts, addressed by 32-bit ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace brondale {

// Texts live in large chunks, so a text costs its bytes plus 8 bytes of index;
// a view returned by Get stays valid as long as the pool does.
class StringPool {
 public:
  uint32_t Add(std::string_view text);
  std::string_view Get(uint32_t id) const {
    const Span& s = spans_[id];
    if (s.length == 0) return {};  // an empty text points into no chunk
    return {chunks_[s.chunk].get() + s.offset, s.length};
  }
  size_t size() const { return spans_.size(); }

 private:
  struct Span {
    uint32_t chunk;
    uint32_t offset;
    uint32_t length;
  };
  static constexpr size_t kChunkSize = 1 << 16;
  std::vector<std::unique_ptr<char[]>> chunks_;
  uint32_t current_ = 0;         // the chunk that small texts are filling
  size_t current_used_ = kChunkSize;  // full until the first chunk exists
  std::vector<Span> spans_;
  size_t big_bytes_ = 0;
};

}  // namespace brondale
