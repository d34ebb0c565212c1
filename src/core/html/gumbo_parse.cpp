#include "core/html/gumbo_parse.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "base/failure.h"

namespace html {
namespace {

// Where an abort inside a run on this thread goes back to; none outside a run.
thread_local sigjmp_buf* escape = nullptr;
struct sigaction earlier {};

void onAbort(int signal, siginfo_t* info, void* context) {
  if (escape) siglongjmp(*escape, 1);
  // Not ours: whoever handled the signal before (a crash reporter, the test runner) gets it.
  if (earlier.sa_flags & SA_SIGINFO) {
    if (earlier.sa_sigaction) return earlier.sa_sigaction(signal, info, context);
  } else if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
    return earlier.sa_handler(signal);
  } else if (earlier.sa_handler == SIG_IGN) {
    return;
  }
  ::signal(SIGABRT, SIG_DFL);
  ::raise(SIGABRT);
}

void catchAborts() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = onAbort;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, &earlier);
  });
}

// Only plain C values live in this frame, so jumping back over gumbo's frames skips no destructor.
GumboOutput* run(const GumboOptions* options, const char* data, size_t size) {
  sigjmp_buf here;
  sigjmp_buf* const outer = escape;
  if (sigsetjmp(here, 1) != 0) {
    escape = outer;
    return nullptr;
  }
  escape = &here;
  GumboOutput* output = gumbo_parse_with_options(options, data, size);
  escape = outer;
  return output;
}

}  // namespace

void* GumboParse::allocate(void* pool, size_t size) {
  auto* head = static_cast<Block*>(pool);
  // Blocks are 16 bytes, so what follows keeps malloc's alignment.
  static_assert(sizeof(Block) == 16);
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
  if (!block) std::abort();  // inside a run this ends the parse, as gumbo's own checks do
  block->prev = head;
  block->next = head->next;
  head->next->prev = block;
  head->next = block;
  return block + 1;
}

void GumboParse::release(void*, void* pointer) {
  if (!pointer) return;
  auto* block = static_cast<Block*>(pointer) - 1;
  block->prev->next = block->next;
  block->next->prev = block->prev;
  std::free(block);
}

GumboParse::GumboParse(const QByteArray& input) {
  catchAborts();
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = allocate;
  options.deallocator = release;
  options.userdata = &blocks;
  options.max_errors = 0;  // parse errors are never looked at
  result = run(&options, input.constData(), size_t(input.size()));
  if (!result) {
    freeAll();
    throw FormatError(QStringLiteral("网页无法解析"));
  }
}

GumboParse::~GumboParse() { freeAll(); }

void GumboParse::freeAll() {
  // The pool goes whole: no walk of the tree (gumbo's own recurses once per level).
  for (Block* block = blocks.next; block != &blocks;) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
  blocks.next = blocks.prev = &blocks;
}

}  // namespace html
