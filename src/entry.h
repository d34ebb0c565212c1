#pragma once
// The client's entry: which mode the arguments ask for, and the start of that mode.
#include <QString>
#include <QStringList>

class AppState;
class QQuickView;

namespace entry {

struct Mode {
  enum class Kind { Normal, SelfCheck, ImageCheck, VideoCheck, VideoPreviewCheck, VideoStreamCheck };
  Kind kind = Kind::Normal;
  QString target;  // the path or address of the two-argument checks
  bool downloadPatch = false;
  bool offline = false;
};

// First match wins: the two-argument checks, then "--self-check" anywhere, else the normal start.
Mode chooseMode(const QStringList& arguments);

// The one state of the process, which QML reaches as the singleton "AppState". It is owned by
// the engine's view, so it is gone before the engine's messenger.
AppState* makeProcessState(QQuickView* view);

}  // namespace entry
