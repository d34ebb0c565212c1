#pragma once
// How the desktop knows the client: the name of its desktop entry and its icon, for taskbars,
// Alt-Tab and notifications. The same icon set is installed beside the desktop entry.
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

namespace desktop_identity {

// The desktop entry's name without ".desktop", also the icon's name in the icon theme.
inline const QString entryName = QStringLiteral("duz.harbek.lyrano");

// Every size of the bundled icon set, decoded (any thread).
QList<QImage> applicationIconImages();
// The icon of those pictures (the GUI thread).
QIcon iconOf(const QList<QImage>& images);

}  // namespace desktop_identity
