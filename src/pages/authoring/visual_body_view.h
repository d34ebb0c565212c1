#pragma once
// The visual editing surface as the post editor's second body view. While the editor shows the
// HTML source the surface is hidden: it keeps the newest body and draws it when it is shown again.
#include <QMetaObject>
#include <QPointer>

#include "pages/authoring/body_views.h"
#include "ui/editor/visual_editor_surface.h"

class SurfaceBodyView final : public BodyView {
 public:
  SurfaceBodyView(VisualEditorSurface* surface, bool shown);
  ~SurfaceBodyView() override;

  void load(const QString& source, qsizetype start, qsizetype end) override;
  QString source() const override;
  std::pair<qsizetype, qsizetype> sourceSelection() const override;
  QString visibleText() const override;
  std::pair<qsizetype, qsizetype> visibleSelection() const override;
  std::optional<VisibleChange> lastVisibleChange() const override;
  void selectVisible(qsizetype from, qsizetype to) override;
  void selectSource(qsizetype start, qsizetype end) override;
  void typeVisible(const QString& text, qsizetype base, qsizetype extent) override;
  void setShown(bool on) override;

 private:
  QPointer<VisualEditorSurface> surface;
  QMetaObject::Connection edits;
  bool shown = true;
  bool stale = false;  // the surface does not show `pending` yet
  QString pending;
  qsizetype pendingStart = 0;
  qsizetype pendingEnd = 0;
};
