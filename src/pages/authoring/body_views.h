#pragma once
// The second view of the post body beside its HTML source. The editor keeps the source as the
// one authority and writes it into this view; the view reports its own edits back through
// `onChanged`. The visual editing surface plugs in here (visual_body_view.h); until a view is
// given, the editor keeps a mirror that holds the last accepted body, which is what an over-long
// edit falls back to.
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// The last change of a view's visible text: after it the text is at `revision`, and [from,
// oldTo) of the text at revision - 1 became [from, newTo) of it.
struct VisibleChange {
  quint64 revision = 0;
  qsizetype from = 0;
  qsizetype oldTo = 0;
  qsizetype newTo = 0;
};

class BodyView {
 public:
  virtual ~BodyView() = default;
  // Shows `source` with the source range start..end selected.
  virtual void load(const QString& source, qsizetype start, qsizetype end) = 0;
  // The body as this view holds it.
  virtual QString source() const = 0;
  // The view's selection as source offsets; (-1, -1) when it has none.
  virtual std::pair<qsizetype, qsizetype> sourceSelection() const = 0;
  // The text the view shows and its selection there ((-1, -1) when none).
  virtual QString visibleText() const { return source(); }
  virtual std::pair<qsizetype, qsizetype> visibleSelection() const { return {-1, -1}; }
  // None when the view does not keep count.
  virtual std::optional<VisibleChange> lastVisibleChange() const { return std::nullopt; }
  virtual void selectVisible(qsizetype, qsizetype) {}
  // Selects a range given in source offsets.
  virtual void selectSource(qsizetype, qsizetype) {}
  // A new visible text written as the user's own edit (reported through `onChanged`).
  virtual void typeVisible(const QString&, qsizetype, qsizetype) {}
  // Whether the view is on screen; a hidden view may defer drawing what it is given.
  virtual void setShown(bool) {}

  std::function<void()> onChanged;
};

class SourceMirror final : public BodyView {
 public:
  void load(const QString& source, qsizetype, qsizetype) override { text = source; }
  QString source() const override { return text; }
  std::pair<qsizetype, qsizetype> sourceSelection() const override { return {-1, -1}; }

 private:
  QString text;
};
