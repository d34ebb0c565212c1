/*
 * Creates or edits a template through a dialog backed by a form object. editTemplate picks the
 * starting JSON, shows the form and saves its result; the form splits that JSON into editable
 * values and accept() puts them together again. Only a template that could be built from the
 * values is saved, so a bad combination comes back as a failure text. After saving, the page is
 * rebuilt before the signal with the saved id goes out.
 */
#include "pages/templates/template_editor_state.h"

#include "base/failure.h"
#include "core/net/api.h"
#include "core/templates/template_store.h"
#include "pages/templates/templates_page.h"

using namespace dynamic_templates;

namespace templates_page {

// Leaves out "auto", so positions in this list differ from those in dynamicKindLabels(). The index
// functions of the form must both use this list.
Labels editorKinds() {
  Labels kinds;
  for (const auto& entry : dynamicKindLabels())
    if (entry.first != QLatin1String("auto")) kinds.append(entry);
  return kinds;
}

QCoro::Task<> editTemplate(QPointer<TemplatesPage> page, std::optional<DynamicTemplate> existing,
                           std::optional<Json> learned) {
  if (!page || !page->store()) co_return;
  const bool fresh = !existing && !learned;
  // An existing template goes before a learned one, and the last starter template serves when
  // neither is given.
  Json start = existing ? existing->json() : learned ? *learned : starterDynamicTemplates().last().json();
  Json copy = copyDynamicJson(start);
  // A learned or starter template gets a new id so that saving does not reuse the id it came with;
  // an existing one keeps its own.
  if (!existing) copy["id"] = utf8(api::nonce());
  DialogForm<TemplateEditorState> form(new TemplateEditorState(copy, existing.has_value(), fresh));
  QVariantMap properties;
  properties.insert(QStringLiteral("form"), QVariant::fromValue(form.get()));
  auto showing = page->dialog(QStringLiteral("TemplateEditorDialog.qml"), properties);
  const bool accepted = co_await std::move(showing);
  if (!accepted || !form->result() || !page || !page->current() || !page->store()) co_return;
  const DynamicTemplate saved = page->store()->saveTemplate(form->result()->json());
  page->rebuild();
  // The page is tested again because rebuild() ran in between.
  if (page) Q_EMIT page->templateSaved(saved.id());
}

}  // namespace templates_page

TemplateEditorState::TemplateEditorState(const Json& start, bool existing, bool fresh, QObject* parent)
    : QObject(parent), working(copyDynamicJson(start)), existing(existing) {
  nameText = fresh ? QStringLiteral("我的模板") : qtext(api::member(working, "name"));
  const Json& format = api::member(working, "title_format");
  titleText = format.is_null() ? QStringLiteral("{title}{rj}") : qtext(format);
  notesText = qtext(api::member(working, "notes"));
  aliasText = qtext(api::member(working, "aliases"));
  const Json& kind = api::member(working, "kind");
  kindKey = kind.is_null() ? QStringLiteral("other") : qtext(kind);
  const Json& proof = api::member(working, "proof_when_purchased");
  // On unless the stored value is exactly the boolean false, so a missing value also turns it on.
  proofFlag = !(proof.is_boolean() && !proof.get<bool>());
  const Json& required = api::member(working, "required");
  // Entries that are not strings are skipped and repeats are taken once, since toggling removes a
  // single occurrence and a second one would keep the field selected.
  if (required.is_array())
    for (const Json& key : required)
      if (key.is_string() && !chosen.contains(qtext(key))) chosen.append(qtext(key));
  const Json& sectionList = api::member(working, "sections");
  // An empty array stays empty; only a missing or differently typed value brings in the full
  // default order.
  if (sectionList.is_array()) {
    for (const Json& key : sectionList) order.append(qtext(key));
  } else {
    order = keysOf(dynamicSectionLabels());
  }
}

QString TemplateEditorState::heading() const {
  return existing ? QStringLiteral("编辑模板 · 保存为新版本") : QStringLiteral("创建动态模板");
}

int TemplateEditorState::kindIndex() const {
  // Gives -1 when the stored kind is not in the list, for example "auto".
  return int(keysOf(templates_page::editorKinds()).indexOf(kindKey));
}

void TemplateEditorState::setKindIndex(int index) {
  const QStringList keys = keysOf(templates_page::editorKinds());
  // An index out of range, such as the -1 of an empty selection, is ignored, and choosing the
  // current kind again emits nothing.
  if (index < 0 || index >= keys.size() || keys[index] == kindKey) return;
  kindKey = keys[index];
  Q_EMIT changed();
}

QStringList TemplateEditorState::kindLabels() const {
  QStringList labels;
  for (const auto& entry : templates_page::editorKinds()) labels.append(entry.second);
  return labels;
}

QVariantList TemplateEditorState::fields() const {
  QVariantList rows;
  for (const auto& [key, label] : dynamicFieldLabels())
    rows.append(QVariantMap{{"key", key}, {"label", label}, {"selected", chosen.contains(key)}});
  return rows;
}

QVariantList TemplateEditorState::sections() const {
  QVariantList rows;
  for (const QString& key : order) {
    const QString label = labelOf(dynamicSectionLabels(), key);
    // A section key without a label is shown as the key itself, so it stays visible, can be moved
    // and is kept on saving.
    rows.append(QVariantMap{{"key", key}, {"label", label.isEmpty() ? key : label}});
  }
  return rows;
}

QString TemplateEditorState::sourceLine() const {
  const QString source = qtext(api::member(working, "source_url"));
  return source.isEmpty() ? QString() : QStringLiteral("参考来源：") + source;
}

void TemplateEditorState::toggleField(const QString& key) {
  // removeOne() returns false when the key was not selected, and only then is it added. A field
  // switched off and on again therefore moves to the end of the saved list.
  if (!chosen.removeOne(key)) chosen.append(key);
  Q_EMIT changed();
}

void TemplateEditorState::moveSection(int index, int delta) {
  const int other = index + delta;
  // Both positions must exist before the swap: moving the first section up gives 0 + -1 = -1 and
  // does nothing.
  if (index < 0 || index >= order.size() || other < 0 || other >= order.size()) return;
  order.swapItemsAt(index, other);
  Q_EMIT changed();
}

bool TemplateEditorState::accept() {
  // Starting from the working copy carries over what the form does not edit, such as the id and
  // source_url. The copy itself stays unchanged, so another attempt after a failure begins from
  // the same base.
  Json map = working;
  map["name"] = utf8(nameText);
  map["kind"] = utf8(kindKey);
  map["title_format"] = utf8(titleText);
  Json required = Json::array();
  for (const QString& key : chosen) required.push_back(utf8(key));
  map["required"] = required;
  map["proof_when_purchased"] = proofFlag;
  Json sectionList = Json::array();
  for (const QString& key : order) sectionList.push_back(utf8(key));
  map["sections"] = sectionList;
  map["notes"] = utf8(notesText);
  map["aliases"] = utf8(aliasText);
  try {
    // Building the template is the validation: a FormatError clears the result, so no template
    // from an earlier accept() remains to be saved.
    built.emplace(map);
  } catch (const FormatError& error) {
    built.reset();
    failureText = error.message();
    return false;
  }
  failureText.clear();
  return true;
}
