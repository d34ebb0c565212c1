#pragma once
// The first text of a start waits for fontconfig (its configuration parsed, every installed face
// listed into Qt's font database) and for the fallback faces of the theme's families. Both are
// shared by every thread: they are read on a worker while the window opens and the views compile.
namespace font_preload {
// Once per process; returns at once.
void start();
}  // namespace font_preload
