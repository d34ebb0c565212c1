#pragma once
// The first text of a start waits for fontconfig (its configuration parsed, every installed face
// listed into Qt's font database) and for the fallback faces of the theme's families. Both are
// shared by every thread: they are read on a worker while the window opens and the views compile.
#include <functional>

class QObject;
typedef struct _FcFontSet FcFontSet;

namespace font_preload {
// Once per process; returns at once.
void start();
// Leaves out of `fonts` (and destroys) the WOFF and WOFF2 files of faces, family and style, that
// also come as a plain font file; a face that comes only as web files stays. The start makes the
// process's font list this way before Qt reads it.
void dropWebTwins(FcFontSet* fonts);
// Font engines (a face at one size and weight) are each thread's own. This makes the calling
// thread's engines for the text of the first page, one per millisecond while `idle()` holds, until
// all are made, `wanted()` no longer holds or `context` goes: a page's build then finds them made
// instead of opening each (~0.5 ms) in turn.
void warmThisThread(QObject* context, std::function<bool()> wanted, std::function<bool()> idle);
}  // namespace font_preload
