#pragma once
// The markup that the editor's link, image and code dialogs write into the body.
#include <QList>
#include <QString>

namespace editor_hints {

struct CodeLanguage {
  QString key;    // goes into the markup
  QString label;  // shown in the dialog's list
};
const QList<CodeLanguage>& codeLanguages();

// A line feed, <pre><code class="language-KEY">, the escaped code (not trimmed), </code></pre>,
// a line feed. FormatError "不支持的语言" for a key not in codeLanguages().
QString codeBlock(const QString& languageKey, const QString& code);
// <a href="ADDRESS">TEXT</a>, both escaped.
QString linkMarkup(const QString& address, const QString& text);
// <p><img src="ADDRESS" alt="DESCRIPTION"></p>, both escaped.
QString webImageMarkup(const QString& address, const QString& description);

}  // namespace editor_hints
