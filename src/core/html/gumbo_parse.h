#pragma once
// One run of gumbo over a byte string, with its memory in a pool of its own. gumbo 0.10 checks
// its own state with assertions that abort the process on some malformed markup; during the run
// such an abort ends the parse instead (the pool is let go whole), and site HTML cannot take the
// client down with it.
#include <QByteArray>
#include <gumbo.h>

namespace html {

class GumboParse {
 public:
  // Throws FormatError("网页无法解析") when gumbo gives up or trips over its own checks.
  explicit GumboParse(const QByteArray& input);
  ~GumboParse();
  GumboParse(const GumboParse&) = delete;
  GumboParse& operator=(const GumboParse&) = delete;

  const GumboOutput& output() const { return *result; }

 private:
  struct Block {
    Block* prev;
    Block* next;
  };
  static void* allocate(void* pool, size_t size);
  static void release(void* pool, void* pointer);
  void freeAll();

  alignas(16) Block blocks{&blocks, &blocks};  // every allocation of the run, freed with the parse
  GumboOutput* result = nullptr;
};

}  // namespace html
