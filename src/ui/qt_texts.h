#pragma once
// Qt's own texts (the file dialogs' buttons and labels, standard buttons, input context menus) in
// the client's language: Qt's Simplified Chinese catalogues from the system, and the few texts of
// Qt Quick's file dialog that those catalogues lack.
#include <QString>

namespace qt_texts {

// The client's language, whatever the system's: the UI is Simplified Chinese only.
inline const QString language = QStringLiteral("zh_CN");

// Installs the translators into the application; true when Qt's own catalogue was found.
// Installing twice adds nothing.
bool install();

// The text of Qt's `context` for `source` as the client shows it (tests).
QString text(const char* context, const char* source);

}  // namespace qt_texts
