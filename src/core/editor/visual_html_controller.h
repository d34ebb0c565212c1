#pragma once
// The text controller of the post editor's visual mode, without any view.
//
// The HTML source is the only truth of the body. The controller cuts it into atoms (see
// visual_layout.h), offers their visible text to the text field, maps offsets between the visible
// text and the source in both directions, and turns every change the user makes to the visible
// text into the smallest edit of the source that produces it: typed text is inserted escaped
// (line breaks as "<br>"), deleted atoms take exactly their own source with them, and tags,
// comments and components around the change stay byte for byte.
//
// Use: `load` a source (with an optional selection in source offsets); hand every change of the
// field to `setValue`; read `source` whenever the body is needed. After an edit was written into
// the source, `value()` holds the new visible text (which may differ from what the field showed,
// for example a block end that cannot be deleted comes back) and `onChanged` is called.
// Offsets are UTF-16 code units throughout.
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>

#include "core/editor/visual_layout.h"

class VisualHtmlController {
 public:
  // The value of the text field: text, selection (base and extent, either order) and the input
  // method's composing region (-1, -1 when none).
  struct Value {
    QString text;
    qsizetype base = 0;
    qsizetype extent = 0;
    qsizetype composeStart = -1;
    qsizetype composeEnd = -1;
  };

  static constexpr qsizetype kMaxSource = 1'000'000;

  // Sets the source and shows its visible text with the selection at the visible offsets of
  // `start` and `end` (the end of the visible text when absent). Calls no callback.
  void load(const QString& source, std::optional<qsizetype> start = std::nullopt,
            std::optional<qsizetype> end = std::nullopt);

  // Every change of the field. A value with the same text (a selection or composing change) and
  // any value during `load` is stored as it is; otherwise the change is written into the source.
  // `changed`, when the field knows it: [from, oldTo) of `value().text` became [from, newTo) of
  // the new text, and the two are the same outside it.
  void setValue(const Value& next, std::optional<VisualChange> changed = std::nullopt);

  const QString& source() const { return html; }
  const Value& value() const { return shown; }
  bool loading() const { return inLoad; }
  const VisualLayout& layout() const { return atoms; }
  // The visible stretch that the last load or edit changed: what a view of the text draws again.
  const VisualChange& lastChange() const { return change; }
  // Parses of the whole source so far: a load or an edit parses again only around its change.
  int wholeParses() const { return parser.wholeParses(); }
  // Deletions whose empty-markup cleanup had to read the whole new source (near code, a comment
  // or a shortcode); any other deletion cleans only the stretch around it.
  int wholeCleanups() const { return cleanups; }
  // Counts the changes of the visible text: `lastChange()` is where the text of revision n - 1
  // and that of revision n differ (a reader that saw n - 1 reads only that stretch again).
  quint64 revision() const { return revisions; }

  // The source that typed visible text becomes: object characters and halves of split pairs
  // dropped, escaped, line breaks as "<br>".
  static QString typedSource(QString typed);

  qsizetype sourceOffset(qsizetype visible) const;  // visible offset -> source offset
  qsizetype visibleOffset(qsizetype source) const;  // source offset -> visible offset

  // The source range and slice of the object atom at a visible offset; none for other atoms.
  struct ObjectAt {
    qsizetype start = 0;
    qsizetype end = 0;
    QString slice;
    AtomKind kind = AtomKind::Component;
    VisualObject object;
  };
  std::optional<ObjectAt> objectAt(qsizetype visible) const;

  // Callbacks; an unset one makes its gesture do nothing. Start and end are source offsets of an
  // atom, slice the source between them.
  std::function<void()> onChanged;                                        // after a visible edit was written
  std::function<void(const QString&)> onMessage;                          // a short message for the user
  std::function<void(qsizetype, qsizetype, const QString&)> onEditImage;  // when no image menu
  std::function<void(qsizetype, qsizetype, const QString&, QPointF)> onImageMenu;
  std::function<void(const QString&)> onShowImage;  // an image address, full size
  std::function<void(qsizetype, qsizetype, const QString&)> onEditComponent;

 private:
  // Makes `next` the source, parsing again only where it differs from the present one; `known`:
  // the stretch where it does, when the caller knows it ([from, oldTo) became [from, newTo)).
  void takeSource(QString next, std::optional<VisualChange> known = std::nullopt);
  // After the visible [s, removedEnd) went, the stretch of the new source `result` whose markup
  // can have been left empty (none: the cleanup reads the whole source). `at`: where the removed
  // source began, `cut`: where it ended in the old source.
  std::optional<std::pair<qsizetype, qsizetype>> emptiedStretch(const QString& result, qsizetype s,
                                                                qsizetype removedEnd, qsizetype at,
                                                                qsizetype cut) const;

  QString html;
  VisualLayout atoms;
  VisualParser parser;
  VisualChange change;
  Value shown;
  bool inLoad = false;
  int cleanups = 0;
  quint64 revisions = 0;
};
