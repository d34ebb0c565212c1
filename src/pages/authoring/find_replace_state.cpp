/*
 * Finds and replaces text in the post editor's body, one match at a time or all at once. run()
 * picks the source or the visible text by the editor's current mode, and both paths follow the
 * same steps: replace all, replace the selected match, or else select the next one. The position
 * is not stored here; it is the editor's selection, read afresh at each step. Outcomes and format
 * errors end in the status line.
 */
#include "pages/authoring/find_replace_state.h"

#include "base/failure.h"
#include "core/editor/editor_tools.h"
#include "core/editor/find_replace.h"

namespace {
const QString initialLine = QStringLiteral("仅修改当前本机正文，区分大小写");

QString replacedLine(qsizetype count) {
  return QStringLiteral("已替换 ") + QString::number(count) + QStringLiteral(" 处，可使用撤销恢复");
}
QString selectedLine(qsizetype at) {
  // Offsets count from 0 but are shown from 1, so a match at offset 3 reads as character 4.
  return QStringLiteral("已选中第 ") + QString::number(at + 1) + QStringLiteral(" 个字符处的匹配");
}
}  // namespace

FindReplaceState::FindReplaceState(QObject* parent) : QObject(parent), line(initialLine) {}

void FindReplaceState::setEditor(PostEditorState* value) {
  if (owner == value) return;
  owner = value;
  Q_EMIT changed();
}

void FindReplaceState::setFindText(const QString& value) {
  const QString bounded = value.left(find_replace::kMaxFind);
  if (needle == bounded) return;
  needle = bounded;
  Q_EMIT changed();
}

void FindReplaceState::setReplacement(const QString& value) {
  const QString bounded = value.left(find_replace::kMaxReplacement);
  if (with == bounded) return;
  with = bounded;
  Q_EMIT changed();
}

int FindReplaceState::maxFind() const { return int(find_replace::kMaxFind); }
int FindReplaceState::maxReplacement() const { return int(find_replace::kMaxReplacement); }

void FindReplaceState::reset() {
  needle.clear();
  with.clear();
  line = initialLine;
  Q_EMIT changed();
}

void FindReplaceState::report(const QString& text) {
  line = text;
  Q_EMIT changed();
}

void FindReplaceState::run(const QString& mode) {
  if (!owner) return;
  if (needle.isEmpty()) return report(QStringLiteral("请填写查找文字"));
  try {
    owner->htmlMode() ? runSource(mode) : runVisual(mode);
  } catch (const FormatError& error) {
    report(error.message());
  }
}

void FindReplaceState::runSource(const QString& mode) {
  const BodyEdit body = owner->captureEdit();
  const qsizetype n = needle.size();
  if (mode == u"all") {
    const QString replaced = editor_tools::replaceEditorText(body.text, needle, with);
    // Counted in the text captured before the edit, since the replaced text may no longer contain
    // the needle.
    const qsizetype count = find_replace::occurrences(body.text, needle).size();
    owner->applyEdit(BodyEdit{replaced, 0, 0});
    return report(replacedLine(count));
  }
  // Replaces only if the selection is exactly the needle; otherwise "one" goes on to select the
  // next match. With "abcabc", needle "bc", replacement "x" and selection 1 to 3, the body becomes
  // "axabc" with 1 to 2 selected, and the next "one" selects 3 to 5.
  if (mode == u"one" && QStringView(body.text).mid(body.start, body.end - body.start) == needle) {
    owner->applyEdit(BodyEdit{body.text.left(body.start) + with + body.text.mid(body.end), body.start,
                              body.start + with.size()});
    return report(QStringLiteral("已替换当前匹配"));
  }
  // Searching from the selection's end moves on from the match already selected; from its start,
  // the same one would be found again.
  const auto found = find_replace::nextOccurrence(body.text, needle, body.end);
  if (!found) return report(QStringLiteral("没有找到匹配内容"));
  owner->showSelection(*found, *found + n);
  report(selectedLine(*found));
}

void FindReplaceState::runVisual(const QString& mode) {
  BodyView& view = owner->bodyView();
  const QString visible = view.visibleText();
  auto [start, end] = view.visibleSelection();
  // Without a selection in the view the search begins at the top.
  if (start < 0 || end < 0) start = end = 0;
  const qsizetype n = needle.size();
  if (mode == u"all") {
    const qsizetype count = find_replace::occurrences(visible, needle).size();
    // Nothing is returned here, so a result that is too long can stop the run only by an
    // exception, before the body is edited.
    find_replace::checkReplacedLength(visible.size(), count, n, with.size());
    // The replacement works on the source, not on the visible text, so that the markup around the
    // matches is kept.
    const find_replace::Replaced replaced = find_replace::replaceVisible(owner->content(), needle, with);
    owner->applyEdit(BodyEdit{replaced.source, 0, 0});
    return report(replacedLine(replaced.count));
  }
  if (mode == u"one" && QStringView(visible).mid(start, end - start) == needle) {
    // This path does not pass through applyEdit() and its busy check. A busy editor ignores
    // changes coming from the view, so view and body would drift apart.
    if (owner->busy()) return;
    view.typeVisible(visible.left(start) + with + visible.mid(end), start, start + with.size());
    return report(QStringLiteral("已替换当前匹配"));
  }
  const auto found = find_replace::nextOccurrence(visible, needle, end);
  if (!found) return report(QStringLiteral("没有找到匹配内容"));
  view.selectVisible(*found, *found + n);
  report(selectedLine(*found));
}
