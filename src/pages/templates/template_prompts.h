#pragma once
// What the templates page asks of the user while a step waits: a choice among entries, a text
// typed into a dialog, a yes/no question, a picture file, one of its own dialogs; and the floating
// message. In the app the page's view answers them (through the shared view answer) and the shared
// dialog and message show; tests put their own answers in.
#include <qcoro/qcorotask.h>

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

struct TemplatePrompts {
  // The index of the chosen entry (each {"title", "subtitle", "icon"}), or -1 when none was chosen.
  std::function<QCoro::Task<int>(QString heading, QVariantList entries)> choose;
  // The text of a dialog: "source" or "download" (the link dialogs), "post" (the post number of
  // the link dialog, as text); none when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(QString kind)> input;
  std::function<QCoro::Task<bool>(QString title, QString text, QString action)> confirm;
  // A local picture file, empty when none was chosen.
  std::function<QCoro::Task<QString>()> pickFile;
  std::function<void(QString text)> message;
  // One of the page's dialogs (a QML file of the module over `properties`); true when accepted.
  std::function<QCoro::Task<bool>(QString file, QVariantMap properties)> dialog;
};
