// glibc gives every thread that ever waited for a heap one of its own, up to eight per core, and
// a block freed goes back to the heap it came from. The threads that parse article bodies, build
// their blocks and decode pictures each kept megabytes of a reading session's freed blocks there:
// no other thread's allocation reused them, and live blocks between them kept a trim from giving
// them back, so every article read left the process larger. Two heaps for the whole process, set
// as the library loads (before any of its threads allocate): the threads now share what is freed,
// and an article's open and first screen measured no slower for the waits this adds.
#include <malloc.h>

namespace {
[[maybe_unused]] const bool heapsBounded = mallopt(M_ARENA_MAX, 2) == 1;
}  // namespace
