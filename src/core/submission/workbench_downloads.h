#pragma once
// Download links split from pasted share text (drive links with their extraction codes and
// unpacking passwords), and the download cards the workbench makes of them. Local only.
#include <QList>
#include <QString>
#include <QStringList>

#include "base/json.h"

// One download link found in pasted text.
struct DownloadMaterial {
  QString url;       // http, https or magnet, trailing punctuation removed
  QString name;      // the drive's name, "磁力链接", or the host
  QString code;      // extraction code, 4 to 12 ASCII letters or digits, or ""
  QString password;  // unpacking password, or ""

  Json toJson() const;  // {url, name, code, password}
  bool operator==(const DownloadMaterial&) const = default;
};

namespace submission_workbench {

// Every distinct openable link in order of appearance, each with the code and password written
// after it (a password named once in the whole text serves every link).
QList<DownloadMaterial> splitDownloadMaterial(const QString& text);

struct DownloadCards {
  QString html;       // the body (empty editing markup removed), a line break and the cards
  QStringList notes;  // one per link, then the reminder that nothing left the machine
};
// The download tool: ApiFailure 400 when the share text holds no usable link; FormatError when a
// card cannot be written (the message says why).
DownloadCards downloadCards(const QString& body, const QString& title, const QString& shareText);

}  // namespace submission_workbench
