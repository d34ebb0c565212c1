#pragma once
// AppState as a QML type, so that views and controllers can hold it in typed properties.
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "core/state/app_state.h"

struct AppStateForeign {
  Q_GADGET
  QML_FOREIGN(AppState)
  QML_NAMED_ELEMENT(AppState)
  QML_UNCREATABLE("the process has one, made by the entry")
};
