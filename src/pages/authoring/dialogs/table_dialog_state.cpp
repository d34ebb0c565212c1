/*
 * Keeps a table as a flat list of cell texts with r rows and c columns, filled by open() from
 * existing markup or left as an empty 2 by 2 grid. The typed counts are separate from r and c:
 * only resize() carries them over, and confirm() refuses while they differ. The texts list must
 * hold r * c entries, so the three change together. confirm() builds the new markup from the old
 * one and the fields, then writes it to the stored range or to the selection.
 */
#include "pages/authoring/dialogs/table_dialog_state.h"

#include <algorithm>

#include "base/failure.h"
#include "base/spaces.h"
#include "core/editor/editor_extra_rules.h"
#include "core/html/dom.h"

namespace {

const QStringList borderKeys{"solid", "dashed", "dotted", "none"};
const QStringList alignKeys{"left", "center", "right"};

// A count field: a whole number, blanks around it allowed.
int countOf(const QString& text) {
  bool ok = false;
  // toInt also fails on an empty field or a number too large for int, so both end in the same
  // message.
  const int value = spaces::trimmed(text).toInt(&ok, 10);
  if (!ok) throw FormatError(QStringLiteral("行数和列数请输入整数"));
  return value;
}

}  // namespace

void TableDialogState::set(QString& field, const QString& value) {
  if (field == value) return;
  field = value;
  Q_EMIT changed();
}

void TableDialogState::setRowsInput(const QString& value) { set(rowsText, value); }
void TableDialogState::setColsInput(const QString& value) { set(colsText, value); }
void TableDialogState::setWidth(const QString& value) { set(widthText, value); }
void TableDialogState::setHeight(const QString& value) { set(heightText, value); }

void TableDialogState::setBorder(int index) {
  if (index < 0 || index >= borderKeys.size() || index == borderIndex) return;
  borderIndex = index;
  Q_EMIT changed();
}

void TableDialogState::setAlign(int index) {
  if (index < 0 || index >= alignKeys.size() || index == alignIndex) return;
  alignIndex = index;
  Q_EMIT changed();
}

void TableDialogState::open(const QVariantMap& option) {
  capture();
  start = option.value(QStringLiteral("start"), -1).toLongLong();
  end = option.value(QStringLiteral("end"), -1).toLongLong();
  const bool component = start >= 0 && end > start && end <= captured().text.size();
  // An unusable range is reset to -1, which confirm() reads as replacing the selection.
  if (!component) start = end = -1;
  markup = component ? captured().text.mid(start, end - start) : selectedSource();
  r = c = 2;
  texts = QStringList(4);
  widthText.clear();
  heightText.clear();
  borderIndex = alignIndex = 0;
  hasTable = false;
  try {
    const auto fragment = html::parseFragment(markup);
    if (const html::Node* table = fragment->querySelector(u"table")) {
      hasTable = true;
      const auto oldRows = table->querySelectorAll(u"tr");
      // A table without rows still gets one, so the grid is not empty.
      r = int(std::clamp<qsizetype>(qsizetype(oldRows.size()), 1, 30));
      c = 1;
      // The widest row sets the column count, at least 1; shorter rows are filled up with empty
      // cells.
      for (const html::Node* row : oldRows) c = std::max(c, int(row->elementChildren().size()));
      texts = QStringList(r * c);
      for (int i = 0; i < r && i < int(oldRows.size()); ++i) {
        const auto children = oldRows[size_t(i)]->elementChildren();
        // Cells lie row by row: with c = 3, row 1 and column 2 is entry 1 * 3 + 2 = 5.
        for (int j = 0; j < c && j < int(children.size()); ++j)
          texts[i * c + j] = children[size_t(j)]->textContent();
      }
      const QString style = table->attribute(u"style");
      widthText = editor_extra_rules::extraStyleValue(style, QStringLiteral("width"));
      heightText = editor_extra_rules::extraStyleValue(style, QStringLiteral("height"));
      const qsizetype aligned =
          alignKeys.indexOf(editor_extra_rules::extraStyleValue(style, QStringLiteral("text-align")));
      // An alignment that is missing or not in the list shows as the first one, left.
      alignIndex = aligned < 0 ? 0 : int(aligned);
      const QString borderValue = editor_extra_rules::extraStyleValue(style, QStringLiteral("border"));
      borderIndex = 0;
      // Starts at 1 because solid is the fallback: a value with "dashed" gives 1, one with no
      // known word stays 0.
      for (int k = 1; k < borderKeys.size(); ++k)
        if (borderValue.contains(borderKeys[k])) {
          borderIndex = k;
          break;
        }
      // A border of plain 0 names no style but draws nothing, so it is shown as none, index 3.
      if (borderIndex == 0 && spaces::trimmed(borderValue) == u"0") borderIndex = 3;
    }
  } catch (...) {
    // Markup that does not parse opens as a new table.
  }
  rowsText = QString::number(r);
  colsText = QString::number(c);
  setError({});
  Q_EMIT changed();
}

void TableDialogState::setCell(int row, int col, const QString& text) {
  // Bounds are checked per axis, since a column past the end would otherwise land in the next row.
  if (row < 0 || row >= r || col < 0 || col >= c) return;
  set(texts[row * c + col], text);
}

void TableDialogState::resize() {
  int rows = 0, cols = 0;
  if (!attempt([&] {
        rows = countOf(rowsText);
        cols = countOf(colsText);
      }))
    return;
  // The cell limit applies on top of the other two: 30 by 6 is exactly 180 and passes, 20 by 10 is
  // 200 and does not.
  if (rows < 1 || rows > 30 || cols < 1 || cols > 12 || rows * cols > 180)
    return setError(QStringLiteral("最多 30 行、12 列、180 格"));
  QStringList next(rows * cols);
  // Copied by row and column because the width changes the index: from 2 to 3 columns, the first
  // cell of row 1 moves from entry 2 to 3. Cells outside the new size are dropped, added ones are
  // empty.
  for (int i = 0; i < rows && i < r; ++i)
    for (int j = 0; j < cols && j < c; ++j) next[i * cols + j] = texts[i * c + j];
  texts = next;
  r = rows;
  c = cols;
  setError({});
  Q_EMIT changed();
}

void TableDialogState::confirm() {
  bool applied = false;
  // Compares numbers, not text, so blanks around an applied count do not matter.
  if (!attempt([&] { applied = countOf(rowsText) == r && countOf(colsText) == c; })) return;
  if (!applied) return setError(QStringLiteral("请先点击应用行列数"));
  QString table;
  if (!attempt([&] {
        // Built before close(), so that a failure leaves the dialog open with its fields.
        table = editor_extra_rules::extraTable(markup, alignKeys[alignIndex], borderKeys[borderIndex], texts,
                                               c, heightText, r, widthText);
      }))
    return;
  setError({});
  close();
  if (start >= 0) {
    replaceIfUnchanged(start, end, table);
    return;
  }
  insertResult(table, true);
}
