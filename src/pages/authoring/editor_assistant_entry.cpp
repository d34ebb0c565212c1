/*
 * Hands the post's current values to the assistant and brings its answer back into the editor.
 * opening() remembers the body and the user, and applyRecord() compares both before it accepts a
 * record. The namespace function first works out all new values without touching the editor, so a
 * refusal leaves every field as it was; only then are the values set one after another.
 */
#include "pages/authoring/editor_assistant_entry.h"

#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "core/submission/submission_extras.h"
#include "core/submission/workbench_habits.h"

namespace editor_assistant {

Applied apply(const AiImport& record, const QString& currentBody, const Json& habits) {
  Applied out;
  out.sourceMaterials = api::rows(api::member(record.draft.draft(), "source_materials"));
  const QString draftBody = record.draft.body();
  // A whole-body record changes just the body and the source materials. guide stays false, so the
  // caller keeps the post's own kind and AI-images flag.
  if (record.wholeBody) {
    // An identical body is left unset, which spares the editor an edit and an undo step.
    if (draftBody != currentBody) out.body = draftBody;
    return out;
  }
  if (record.importBody) {
    const Json& enabled = api::member(habits, "enabled");
    const QString styled = enabled.is_boolean() && enabled.get<bool>()
                               ? submission_workbench::applySubmissionHabits(draftBody, habits)
                               : draftBody;
    const QString merged =
        submission_extras::mergeSubmissionBody(currentBody, styled, record.appendBody, record.proofUrl);
    // The limit is checked on the merged text, because the current body and the import may each
    // fit and still be too long together.
    if (merged.size() > post_editor::maxBody) {
      out.refusal = QStringLiteral("导入后超出编辑器容量，现有内容未修改");
      return out;
    }
    out.body = merged;
  }
  if (record.replaceTitle)
    out.title = record.title && !record.title->isEmpty() ? *record.title : record.draft.title();
  out.guide = true;
  out.kind = record.guideKind;
  out.aiImages = record.guideAiImages;
  if (record.categories) {
    QList<qint64> ids(record.categories->begin(), record.categories->end());
    // Ascending order whatever order the record has: 7, 3 becomes 3, 7.
    std::sort(ids.begin(), ids.end());
    out.categories = ids;
  }
  // An empty cover in the record does not clear the one the post has.
  if (record.replaceCover && !record.draft.cover().isEmpty()) out.cover = record.draft.cover();
  return out;
}

}  // namespace editor_assistant

EditorAssistantEntry::EditorAssistantEntry(QObject* parent) : QObject(parent) {}

void EditorAssistantEntry::setEditor(PostEditorState* value) {
  if (owner == value) return;
  owner = value;
  Q_EMIT editorChanged();
}

QVariantMap EditorAssistantEntry::opening() {
  // A refused opening leaves the remembered body and user from the previous one in place.
  if (!owner || owner->busy() || !owner->appState()) return {};
  const DraftRecord& fields = owner->draft();
  openedBody = owner->content();
  openedUid = owner->appState()->uid();
  const EditorSnapshot at = owner->captureSnapshot();
  QVariantList categories;
  for (qint64 id : fields.categoryIds) categories.append(id);
  return QVariantMap{
      {"title", owner->title()},
      {"body", openedBody},
      {"cover", owner->thumb()},
      {"kind", fields.guideKind},
      {"aiImages", fields.guideAiImages},
      {"sources", state_values::toVariant(fields.sourceMaterials)},
      {"categories", categories},
      {"postId", owner->route().id()},
      {"snapshot",
       QVariantMap{
           {"text", at.text}, {"start", qlonglong(at.start)}, {"end", qlonglong(at.end)}, {"html", at.html}}},
  };
}

void EditorAssistantEntry::apply(const QVariant& result) {
  if (!result.canConvert<AiImportPtr>()) return;
  const AiImportPtr record = result.value<AiImportPtr>();
  if (record) applyRecord(*record);
}

void EditorAssistantEntry::applyRecord(const AiImport& record) {
  // Without an editor or after an account switch the record is dropped without a message; a
  // changed body, below, is reported.
  if (!owner || !owner->appState() || owner->appState()->uid() != openedUid) return;
  if (owner->content() != openedBody) {
    owner->showMessage(QStringLiteral("正文已变化，请重新打开助手，当前内容已保留"));
    return;
  }
  const editor_assistant::Applied applied =
      editor_assistant::apply(record, owner->content(), owner->appState()->submissionHabits());
  if (!applied.refusal.isEmpty()) {
    owner->showMessage(applied.refusal);
    return;
  }
  if (applied.title) owner->setTitle(*applied.title);
  if (applied.cover) owner->setThumb(*applied.cover);
  if (applied.categories) owner->replaceCategories(*applied.categories);
  const DraftRecord& fields = owner->draft();
  // Source materials are replaced on every import, while the kind and flag are passed back
  // unchanged unless the record supplies them.
  owner->takeGuide(applied.guide ? applied.kind : fields.guideKind,
                   applied.guide ? applied.aiImages : fields.guideAiImages, applied.sourceMaterials);
  if (applied.body) {
    // The caret goes behind the last character: a body of 10 units gets the selection 10 to 10. Of
    // these changes only the body enters the undo history.
    const qsizetype end = applied.body->size();
    owner->applyEdit(BodyEdit{*applied.body, end, end});
  }
}
