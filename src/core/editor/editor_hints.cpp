/*
 * Turns what the code, link and image dialogs collect into markup strings. Each function joins
 * fixed tag text with the caller's values, and every value but the language key passes through
 * editor_text::escapeFull on the way. The key is matched against the one table of languages
 * instead, the only data kept between calls.
 */
#include "core/editor/editor_hints.h"

#include "base/failure.h"
#include "core/editor/editor_text.h"

namespace editor_hints {

// Built at the first call and then shared by reference. codeBlock() accepts exactly these keys,
// letter case included, so a language added here is valid there at once.
const QList<CodeLanguage>& codeLanguages() {
  static const QList<CodeLanguage> languages{{"cpp", "C++"},
                                             {"c", "C"},
                                             {"python", "Python"},
                                             {"java", "Java"},
                                             {"javascript", "JavaScript"},
                                             {"typescript", "TypeScript"},
                                             {"dart", "Dart"},
                                             {"kotlin", "Kotlin"},
                                             {"rust", "Rust"},
                                             {"go", "Go"},
                                             {"csharp", "C#"},
                                             {"html", "HTML"},
                                             {"css", "CSS"},
                                             {"json", "JSON"},
                                             {"sql", "SQL"},
                                             {"bash", "Shell"},
                                             {"plaintext", "纯文本"}};
  return languages;
}

QString codeBlock(const QString& languageKey, const QString& code) {
  bool known = false;
  for (const CodeLanguage& language : codeLanguages()) known = known || language.key == languageKey;
  // The key enters the class attribute unescaped; this exact match is what keeps quotes and
  // brackets out of it.
  if (!known) throw FormatError(QStringLiteral("不支持的语言"));
  return QStringLiteral("\n<pre><code class=\"language-") + languageKey + QStringLiteral("\">") +
         editor_text::escapeFull(code) + QStringLiteral("</code></pre>\n");
}

QString linkMarkup(const QString& address, const QString& text) {
  // Escaping the double quote keeps an address from ending its attribute early: a"b is written as
  // a&quot;b.
  return QStringLiteral("<a href=\"") + editor_text::escapeFull(address) + QStringLiteral("\">") +
         editor_text::escapeFull(text) + QStringLiteral("</a>");
}

QString webImageMarkup(const QString& address, const QString& description) {
  return QStringLiteral("<p><img src=\"") + editor_text::escapeFull(address) + QStringLiteral("\" alt=\"") +
         editor_text::escapeFull(description) + QStringLiteral("\"></p>");
}

}  // namespace editor_hints
