#pragma once
// The memory of one gumbo run. gumbo makes and drops a great many small blocks (tokens, string
// buffers, vectors that grow by copying); here they are cut from a few large chunks, a dropped
// block is kept for the run's next request of its size class, and everything goes back at once
// with the parse. Blocks beyond the largest class get a malloc of their own, given back when
// dropped. Under AddressSanitizer the unused parts of the chunks are poisoned, so reads and writes
// past a block or into a dropped one are still reported.
#include <bit>
#include <cstddef>

namespace html {

class ParseArena {
 public:
  ParseArena() = default;
  ~ParseArena() { releaseAll(); }
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // A block of at least `size` bytes, aligned for any of gumbo's types; null when malloc fails.
  void* allocate(size_t size);
  // Gives back a block of this arena (null is ignored).
  void release(void* pointer);
  // Everything at once; the arena can be used again afterwards.
  void releaseAll();

  // Bytes currently taken from malloc (chunks and large blocks).
  size_t reserved() const { return held; }

 private:
  // Classes 1 to 32 are blocks of 16 to 512 bytes in steps of 16 (gumbo's nodes, tokens and short
  // strings pack tightly); the classes above double up to 64 KiB. Sizes include the header.
  static constexpr int kSteppedClasses = 32;
  static constexpr int kClasses = kSteppedClasses + 7;  // 1 KiB … 64 KiB
  static constexpr int classOf(size_t bytes) {
    if (bytes <= 16 * kSteppedClasses) return int((bytes + 15) / 16);
    return kSteppedClasses + int(std::bit_width(bytes - 1)) - 9;
  }
  static constexpr size_t blockBytes(int sizeClass) {
    return sizeClass <= kSteppedClasses ? size_t(sizeClass) * 16
                                        : size_t(1) << (sizeClass - kSteppedClasses + 9);
  }
  struct Chunk;
  struct Large;

  void* carve(int sizeClass);
  void* allocateLarge(size_t size);

  void* freeBlocks[kClasses + 1] = {};  // dropped blocks by class, linked through themselves
  Chunk* chunks = nullptr;              // newest first; `cursor` and `end` are in the newest
  char* cursor = nullptr;
  char* end = nullptr;
  size_t nextChunk = 16 * 1024;  // the first chunk's size
  Large* large = nullptr;
  size_t held = 0;
};

}  // namespace html
