/*
 * Keeps a page bar's number, count, typed text and error in step, and turns the typed text into a
 * page request.
 */
#include "ui/browse_pagination_state.h"

#include "core/browse/browse_pagination.h"

void BrowsePaginationState::setPage(int page) {
  // The first call passes even for page 1, the initial value; later repeats leave a half-typed
  // number alone.
  if (pageSet && page == current) return;
  pageSet = true;
  current = page;
  text = QString::number(page);
  message.clear();
  Q_EMIT changed();
}

void BrowsePaginationState::setCount(int count) {
  if (count == pages) return;
  pages = count;
  message.clear();
  Q_EMIT changed();
}

void BrowsePaginationState::setInput(const QString& value) {
  if (value == text) return;
  text = value;
  message.clear();
  Q_EMIT changed();
}

QString BrowsePaginationState::label() const {
  return QStringLiteral("第 %1 / %2 页").arg(current).arg(pages);
}

QString BrowsePaginationState::fieldDescription() const {
  return QStringLiteral("输入目标页码，最多 %1 页").arg(pages);
}

bool BrowsePaginationState::jump() {
  const auto target = browse_pagination::jumpTarget(text, pages);
  if (!target) {
    message = browse_pagination::jumpError(pages);
    Q_EMIT changed();
    return false;
  }
  message.clear();
  Q_EMIT changed();
  // The current page stays as it is until setPage is called.
  if (*target != current) Q_EMIT chosen(*target);
  return true;
}
