// SHA-256 digests as the backup's manifest spells them: 64 lowercase hex
// digits. The hashing itself is the system's nettle library.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace brondale {

// Digests bytes given piece by piece, so a file need not be held whole.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Add(std::string_view bytes);
  // The digest of everything added; the object starts afresh after it.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of `bytes`.
std::string Sha256Hex(std::string_view bytes);

}  // namespace brondale
