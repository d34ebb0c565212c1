#pragma once
// The measures of the post grid and its cards, by the width they get and the window's width.
#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace post_grid {
int columns(double width);
int gap(double width);
inline constexpr int rowHeight = 280;
int coverHeight(double windowWidth, bool compactCards);
bool showsViewCount(double windowWidth);
}  // namespace post_grid

class PostGridLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int rowHeight READ rowHeight CONSTANT)
 public:
  using QObject::QObject;
  int rowHeight() const { return post_grid::rowHeight; }
  Q_INVOKABLE static int columns(double width) { return post_grid::columns(width); }
  Q_INVOKABLE static int gap(double width) { return post_grid::gap(width); }
  Q_INVOKABLE static int coverHeight(double windowWidth, bool compactCards) {
    return post_grid::coverHeight(windowWidth, compactCards);
  }
  Q_INVOKABLE static bool showsViewCount(double windowWidth) {
    return post_grid::showsViewCount(windowWidth);
  }
};
