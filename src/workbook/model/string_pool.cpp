#include "workbook/model/string_pool.hpp"

#include <cstring>

namespace brondale {

uint32_t StringPool::Add(std::string_view text) {
  Span span{};
  span.length = static_cast<uint32_t>(text.size());
  if (text.empty()) {
    // Nothing to store; there may be no chunk yet to point into.
  } else if (text.size() > kChunkSize / 4) {
    // A long text gets a chunk of its own, so the shared chunks stay mostly full.
    chunks_.emplace_back(new char[text.size()]);
    std::memcpy(chunks_.back().get(), text.data(), text.size());
    big_bytes_ += text.size();
    span.chunk = static_cast<uint32_t>(chunks_.size() - 1);
  } else {
    if (current_used_ + text.size() > kChunkSize) {
      chunks_.emplace_back(new char[kChunkSize]);
      current_ = static_cast<uint32_t>(chunks_.size() - 1);
      current_used_ = 0;
    }
    std::memcpy(chunks_[current_].get() + current_used_, text.data(), text.size());
    span.chunk = current_;
    span.offset = static_cast<uint32_t>(current_used_);
    current_used_ += text.size();
  }
  spans_.push_back(span);
  return static_cast<uint32_t>(spans_.size() - 1);
}

}  // namespace brondale
