#pragma once
// For the start-up benchmark: with LYRANO_FIRST_PAGE_PROBE set, one line on standard error when the
// first page after the spinner (the login page or a shell) has reached the screen, with how many
// frames came before it and the longest wait between two of them. Nothing happens without it.
class AppState;
class QQuickWindow;

namespace first_page_probe {
void install(QQuickWindow* view, AppState* state);
}
