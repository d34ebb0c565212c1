#include "core/html/parse_arena.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define LYRANO_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define LYRANO_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define LYRANO_POISON(address, size) ((void)(address), (void)(size))
#define LYRANO_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace html {
namespace {

// Every block starts with its class (or kLargeTag) in the 8 bytes before what the caller gets.
// gumbo's types need no more than 8-byte alignment.
constexpr size_t kHeader = sizeof(std::uint64_t);
constexpr std::uint64_t kLargeTag = 0xff;
// Chunks double from the first size up to the last; both stay below glibc's mapping threshold,
// so the chunks of one parse come back for the next instead of being mapped afresh.
constexpr size_t kFirstChunk = 16 * 1024;
constexpr size_t kLastChunk = 256 * 1024;

std::uint64_t readHeader(const void* payload) {
  auto* header = static_cast<const char*>(payload) - kHeader;
  LYRANO_UNPOISON(header, kHeader);
  const std::uint64_t tag = *reinterpret_cast<const std::uint64_t*>(header);
  LYRANO_POISON(header, kHeader);
  return tag;
}

void writeHeader(void* payload, std::uint64_t tag) {
  auto* header = static_cast<char*>(payload) - kHeader;
  LYRANO_UNPOISON(header, kHeader);
  *reinterpret_cast<std::uint64_t*>(header) = tag;
  LYRANO_POISON(header, kHeader);
}

}  // namespace

// What follows both headers keeps malloc's 16-byte alignment.
struct alignas(16) ParseArena::Chunk {
  Chunk* next;
  size_t bytes;  // the data after this header
};

struct alignas(16) ParseArena::Large {
  Large* prev;
  Large* next;
  size_t bytes;       // the whole malloc
  std::uint64_t tag;  // kLargeTag, where a small block keeps its class
};

void* ParseArena::allocate(size_t size) {
  if (size > blockBytes(kClasses) - kHeader) return allocateLarge(size);
  const int sizeClass = classOf(size + kHeader);
  void* block = freeBlocks[sizeClass];
  if (!block) {
    void* fresh = carve(sizeClass);
    if (fresh) LYRANO_UNPOISON(fresh, size);
    return fresh;
  }
  const size_t room = blockBytes(sizeClass) - kHeader;
  LYRANO_UNPOISON(block, room);
  freeBlocks[sizeClass] = *static_cast<void**>(block);
  LYRANO_POISON(block, room);
  LYRANO_UNPOISON(block, size);
  (void)room;
  return block;
}

void* ParseArena::carve(int sizeClass) {
  const size_t bytes = blockBytes(sizeClass);
  if (size_t(end - cursor) < bytes) {
    // What is left of the current chunk is given up: blocks of a run are mostly small.
    const size_t data = std::max(nextChunk, bytes);
    auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + data));
    if (!chunk) return nullptr;
    chunk->next = chunks;
    chunk->bytes = data;
    chunks = chunk;
    held += sizeof(Chunk) + data;
    cursor = reinterpret_cast<char*>(chunk + 1);
    end = cursor + data;
    LYRANO_POISON(cursor, data);
    nextChunk = std::min(nextChunk * 2, kLastChunk);
  }
  char* payload = cursor + kHeader;
  cursor += bytes;
  writeHeader(payload, std::uint64_t(sizeClass));
  return payload;
}

void* ParseArena::allocateLarge(size_t size) {
  auto* block = static_cast<Large*>(std::malloc(sizeof(Large) + size));
  if (!block) return nullptr;
  block->prev = nullptr;
  block->next = large;
  if (large) large->prev = block;
  large = block;
  block->bytes = sizeof(Large) + size;
  block->tag = kLargeTag;
  held += block->bytes;
  return block + 1;
}

void ParseArena::release(void* pointer) {
  if (!pointer) return;
  const std::uint64_t tag = readHeader(pointer);
  if (tag == kLargeTag) {
    Large* block = static_cast<Large*>(pointer) - 1;
    if (block->prev)
      block->prev->next = block->next;
    else
      large = block->next;
    if (block->next) block->next->prev = block->prev;
    held -= block->bytes;
    std::free(block);
    return;
  }
  const int sizeClass = int(tag);
  const size_t room = blockBytes(sizeClass) - kHeader;
  LYRANO_UNPOISON(pointer, sizeof(void*));
  *static_cast<void**>(pointer) = freeBlocks[sizeClass];
  LYRANO_POISON(pointer, room);
  (void)room;
  freeBlocks[sizeClass] = pointer;
}

void ParseArena::releaseAll() {
  while (chunks) {
    Chunk* next = chunks->next;
    LYRANO_UNPOISON(chunks + 1, chunks->bytes);
    std::free(chunks);
    chunks = next;
  }
  while (large) {
    Large* next = large->next;
    std::free(large);
    large = next;
  }
  std::fill(std::begin(freeBlocks), std::end(freeBlocks), nullptr);
  cursor = end = nullptr;
  nextChunk = kFirstChunk;
  held = 0;
}

}  // namespace html
