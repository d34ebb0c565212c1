/*
 * Puts the editing surface behind the body view interface, with one flag, `stale`, deciding who
 * answers. While it is set, reads come from the `pending` copy and selecting or typing does
 * nothing; once it is clear, calls go to the surface. Hiding alone does not set it, only a load
 * that the surface did not receive.
 */
#include "pages/authoring/visual_body_view.h"

SurfaceBodyView::SurfaceBodyView(VisualEditorSurface* view, bool on) : surface(view), shown(on) {
  if (surface)
    edits = QObject::connect(surface, &VisualEditorSurface::edited, surface, [this] {
      if (onChanged) onChanged();
    });
}

// The connection's context is the surface, which may outlive this view, so the lambda holding
// `this` must be cut here.
SurfaceBodyView::~SurfaceBodyView() { QObject::disconnect(edits); }

void SurfaceBodyView::load(const QString& source, qsizetype start, qsizetype end) {
  pending = source;
  pendingStart = start;
  pendingEnd = end;
  stale = !shown || !surface;
  if (!stale) surface->load(source, int(start), int(end));
}

QString SurfaceBodyView::source() const { return stale || !surface ? pending : surface->source(); }

std::pair<qsizetype, qsizetype> SurfaceBodyView::sourceSelection() const {
  if (stale || !surface) return {-1, -1};
  const QVariantMap selection = surface->sourceSelection();
  return {selection.value("start").toLongLong(), selection.value("end").toLongLong()};
}

QString SurfaceBodyView::visibleText() const {
  if (!surface) return pending;
  // The surface still holds an older body, so a temporary controller works out the text of the
  // pending one.
  if (stale) {
    VisualHtmlController probe;
    probe.load(pending);
    return probe.value().text;
  }
  return surface->controller().value().text;
}

std::pair<qsizetype, qsizetype> SurfaceBodyView::visibleSelection() const {
  if (stale || !surface) return {-1, -1};
  const auto& value = surface->controller().value();
  // The extent may lie before the base: base 9 and extent 4 give {4, 9}.
  return {std::min(value.base, value.extent), std::max(value.base, value.extent)};
}

std::optional<VisibleChange> SurfaceBodyView::lastVisibleChange() const {
  if (stale || !surface) return std::nullopt;
  const VisualHtmlController& model = surface->controller();
  const VisualChange& change = model.lastChange();
  return VisibleChange{model.revision(), change.from, change.oldTo, change.newTo};
}

void SurfaceBodyView::selectVisible(qsizetype from, qsizetype to) {
  if (!stale && surface) surface->selectVisible(int(from), int(to));
}

void SurfaceBodyView::selectSource(qsizetype start, qsizetype end) {
  if (!stale && surface) surface->select(int(start), int(end));
}

void SurfaceBodyView::typeVisible(const QString& text, qsizetype base, qsizetype extent) {
  if (!stale && surface) surface->type(text, int(base), int(extent));
}

void SurfaceBodyView::setShown(bool on) {
  shown = on;
  if (shown && stale && surface) {
    // Cleared before the load, so a read made during it already goes to the surface.
    stale = false;
    surface->load(pending, int(pendingStart), int(pendingEnd));
  }
}
