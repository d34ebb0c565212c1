#pragma once
// One state of the post body: its text, a selection inside it and whether the text is HTML source
// or plain text. Immutable; every editing tool takes one and returns a new one. The text is shared,
// never copied, between snapshots.
#include <QString>

struct EditorSnapshot {
  QString text;
  qsizetype start = 0;  // as captured: may be negative or past `end`
  qsizetype end = 0;
  bool html = true;

  // The ordered selection, clamped: 0 <= a() <= b() <= text length.
  qsizetype a() const;
  qsizetype b() const;
  // The snapshot as HTML: a plain text escaped, its line breaks as "<br>", in one paragraph, with
  // the selection over the same characters. An HTML snapshot is returned as it is.
  EditorSnapshot asHtml() const;

  bool operator==(const EditorSnapshot&) const = default;
};
