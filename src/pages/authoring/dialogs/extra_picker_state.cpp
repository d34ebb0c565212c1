/*
 * Serves four pickers from one object, with `list` naming the one shown. Opening sets the name and
 * captures the selection; the heading and entries are then derived from the name. A choice is an
 * index into those entries: symbols replace the selection, while a font or line height wraps it.
 */
#include "pages/authoring/dialogs/extra_picker_state.h"

#include "core/editor/editor_extra_rules.h"

using namespace Qt::Literals::StringLiterals;

const QStringList& ExtraPickerState::emoji() {
  // Built once, on the first call, and returned by reference afterwards.
  static const QStringList symbols{u"😀"_s, u"😊"_s, u"😍"_s,       u"🥰"_s,     u"😎"_s, u"🤔"_s,
                                   u"😭"_s, u"😅"_s, u"👍"_s,       u"👏"_s,        u"🙏"_s, u"❤️"_s,
                                   u"💜"_s, u"✨"_s, u"🎉"_s,       u"🎮"_s,        u"🎧"_s, u"📚"_s,
                                   u"🌸"_s, u"⭐"_s, u"(｡･ω･｡)"_s, u"(๑•̀ㅂ•́)و✧"_s};
  return symbols;
}

const QStringList& ExtraPickerState::specialCharacters() {
  static const QStringList symbols{u"©"_s, u"®"_s, u"™"_s,  u"°"_s,  u"±"_s, u"×"_s, u"÷"_s, u"≠"_s, u"≤"_s,
                                   u"≥"_s, u"∞"_s, u"√"_s,  u"π"_s,  u"Ω"_s, u"α"_s, u"β"_s, u"γ"_s, u"δ"_s,
                                   u"←"_s, u"→"_s, u"↑"_s,  u"↓"_s,  u"↔"_s, u"⇒"_s, u"★"_s, u"☆"_s, u"♥"_s,
                                   u"♡"_s, u"◆"_s, u"◇"_s,  u"•"_s,  u"…"_s, u"—"_s, u"§"_s, u"¶"_s, u"€"_s,
                                   u"£"_s, u"¥"_s, u"＜"_s, u"＞"_s, u"＆"_s};
  return symbols;
}

QString ExtraPickerState::heading() const {
  // The names tested here and in entries() must stay in step, or a heading would stand over
  // another picker's entries.
  if (list == u"emoji") return u"表情"_s;
  if (list == u"special") return u"特殊字符"_s;
  if (list == u"font") return u"字体"_s;
  return u"段落行高"_s;
}

QStringList ExtraPickerState::entries() const {
  if (list == u"emoji") return emoji();
  if (list == u"special") return specialCharacters();
  if (list == u"font") return editor_extra_rules::kFontLabels;
  return editor_extra_rules::kLineHeights;
}

void ExtraPickerState::open(const QVariantMap& option) {
  list = option.value(u"list"_s).toString();
  capture();
  Q_EMIT changed();
}

void ExtraPickerState::choose(int index) {
  const QStringList choices = entries();
  // An index outside the current list is ignored, so at() below stays in range.
  if (index < 0 || index >= choices.size()) return;
  QString markup;
  const bool wraps = list == u"font" || list == u"lineHeight";
  QString selection = selectedSource();
  // Only the wrapping lists need text to act on; a symbol with an empty selection simply goes in
  // at the caret.
  if (wraps && selection.isEmpty()) selection = u"文字"_s;
  if (!attempt([&] {
        // A font is passed by its index and a line height by its text, so the order of kFontLabels
        // carries meaning for extraFont(). Symbols are escaped, since a character such as "<"
        // would otherwise be read as markup.
        if (list == u"font")
          markup = editor_extra_rules::extraFont(index, selection);
        else if (list == u"lineHeight")
          markup = editor_extra_rules::extraLineHeight(choices.at(index), selection);
        else
          markup = editor_extra_rules::extraEscape(choices.at(index));
      }))
    return;
  close();
  insertResult(markup, true);
}
