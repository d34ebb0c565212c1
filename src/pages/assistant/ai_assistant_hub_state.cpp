/*
 * Moves the user between the assistant's source section and the embedded workbench, and hands at
 * most one import record back to the editor. The editor's values are stored first; switching to
 * the workbench combines them with the first section's draft into an opening map. A change from
 * the workbench then returns either into that draft or straight out as an import, depending on
 * what the workbench was opened over. Both ways out, with or without a record, set `closed` and
 * close the first section before `finished` is emitted, so a switch still waiting on a save finds
 * the flag and leaves the section alone.
 */
#include "pages/assistant/ai_assistant_hub_state.h"

#include <QDateTime>

#include "core/ai/assistant_values.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "look/desk_route.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"
#include "ui/ui_values.h"

namespace {

// A missing key gives an empty string, so callers can't tell absent from empty.
QString textOf(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)).toString(); }

}  // namespace

AiAssistantHubState::AiAssistantHubState(QObject* parent)
    : QObject(parent), first(new AiAssistantDialogState(this)) {
  connect(first, &AiAssistantDialogState::importReady, this, &AiAssistantHubState::takeImport);
}

// The scope is rebuilt for each new state because it is constructed with that state. Setting null
// on a fresh object returns early and leaves the scope null.
void AiAssistantHubState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  delete innerScope;
  QPointer<AiAssistantHubState> self(this);
  innerScope = new DeskScope(
      value,
      [self](const DeskRoute& route) {
        if (!self || !self->view) return;
        // The scope around the assistant's content, found above the item that carries this one.
        QObject* around =
            self->view->parentItem() ? static_cast<QObject*>(self->view->parentItem()) : self->view->parent();
        // The outer scope is looked up before dismissing, since handlers of `finished` may tear
        // down the view it is found through. The guarded pointer covers the scope itself going
        // away meanwhile.
        QPointer<DeskScope> outer(around ? shared::scopeOf(around) : nullptr);
        self->dismiss();
        if (outer) outer->open(route);
      },
      this);
  first->setAppState(value);
  Q_EMIT appStateChanged();
}

void AiAssistantHubState::setContext(QQuickItem* item) {
  if (view == item) return;
  view = item;
  said.context = item;
  first->setContext(item);
  Q_EMIT appStateChanged();
}

void AiAssistantHubState::openWith(const QVariantMap& editor) {
  EditorValues values;
  values.title = textOf(editor, "title");
  values.body = textOf(editor, "body");
  values.cover = textOf(editor, "cover");
  if (!textOf(editor, "kind").isEmpty()) values.kind = textOf(editor, "kind");
  values.aiImages = editor.value(QStringLiteral("aiImages")).toBool();
  values.sources = api::rows(ui_values::fromVariant(editor.value(QStringLiteral("sources"))));
  // Text that isn't a number converts to 0 and is dropped with the non-positive ids: "12", 0, "x"
  // leaves only 12.
  for (const QVariant& id : editor.value(QStringLiteral("categories")).toList())
    if (id.toLongLong() > 0) values.categories.append(id.toLongLong());
  values.postId = editor.value(QStringLiteral("postId")).toLongLong();
  const QVariantMap snap = editor.value(QStringLiteral("snapshot")).toMap();
  // An absent or empty map leaves the snapshot unset; a map without "html" counts as HTML.
  if (!snap.isEmpty())
    values.snapshot = EditorSnapshot{textOf(snap, "text"), snap.value(QStringLiteral("start")).toLongLong(),
                                     snap.value(QStringLiteral("end")).toLongLong(),
                                     snap.value(QStringLiteral("html"), true).toBool()};
  open(std::move(values));
}

// Only stores the values; the workbench's opening is built from them when its section is selected.
void AiAssistantHubState::open(EditorValues editor) {
  given = std::move(editor);
  Q_EMIT changed();
}

// Sections -------------------------------------------------------------------------------------

void AiAssistantHubState::startSelectSection(int index) { said.launch(selectSection(index)); }

// Index 0 returns to the sources; any other index leads to the workbench. The hub can be destroyed
// during an await, hence the guarded `self` checked before members are touched again.
QCoro::Task<> AiAssistantHubState::selectSection(int index) {
  if (isSwitching || index == shown || closed) co_return;
  QPointer<AiAssistantHubState> self(this);
  if (index == 0) {
    shown = 0;
    Q_EMIT changed();
    // The workbench may have saved other AI settings meanwhile.
    co_await first->load();
    co_return;
  }
  if (first->busy()) {
    said.show(QStringLiteral("请等待当前任务完成或取消后，再切换功能"));
    co_return;
  }
  isSwitching = true;
  Q_EMIT changed();
  try {
    // Settings that weren't loaded and read successfully are not written back, which could
    // overwrite the stored ones. Validation is off for this save.
    if (first->settingsReady() && first->settingsRead()) co_await first->save(false);
    if (self && !self->closed) {
      const bool fromDraft = first->hasDraft();
      const QString body = fromDraft ? first->organizedBody() : given.body;
      const QString title = fromDraft ? first->draftTitle() : given.title;
      // Sources fall back to the editor's independently of the draft: extracted sources are used
      // even when no draft exists yet.
      const Json materials = !first->sourceMaterials().empty() ? first->sourceMaterials() : given.sources;
      QList<qint64> categories = given.categories;
      if (fromDraft) {
        const QSet<qint64> proposed = first->proposedCategories();
        if (!proposed.isEmpty()) categories = QList<qint64>(proposed.begin(), proposed.end());
      }
      // QSet iteration order is unspecified, so without sorting the same categories could produce
      // a different key and needlessly replace the workbench.
      std::sort(categories.begin(), categories.end());
      const QString kind = fromDraft ? first->kind() : given.kind;

      // The key decides whether the existing workbench is kept. Leaving and returning with equal
      // inputs keeps count 1 and its opening; an edited draft title gives another key and count 2.
      Json key = Json::array();
      key.push_back(fromDraft);
      key.push_back(body.toStdString());
      key.push_back(title.toStdString());
      key.push_back(materials);
      Json ids = Json::array();
      for (qint64 id : categories) ids.push_back(id);
      key.push_back(ids);
      key.push_back(kind.toStdString());
      key.push_back("command");
      // The replace handler substitutes invalid UTF-8 instead of letting the dump throw.
      const QString input = QString::fromStdString(key.dump(-1, ' ', false, Json::error_handler_t::replace));
      if (input != benchInput || benchCount == 0) {
        benchInput = input;
        benchCount += 1;
        benchFromDraft = fromDraft;
        benchBody = body;
        benchMaterials = materials;
        QVariantList categoryList;
        for (qint64 id : categories) categoryList.append(id);
        QVariantMap opening{{"count", benchCount},
                            {"fromDraft", fromDraft},
                            {"title", title},
                            {"body", body},
                            {"sources", state_values::toVariant(materials)},
                            {"categories", categoryList},
                            {"guideKind", kind},
                            {"thumb", given.cover},
                            {"tool", QStringLiteral("command")},
                            {"postId", given.postId}};
        // The editor's selection only means something over the editor's own body.
        if (!fromDraft && given.snapshot)
          opening.insert(QStringLiteral("snapshot"), QVariantMap{{"text", given.snapshot->text},
                                                                 {"start", qlonglong(given.snapshot->start)},
                                                                 {"end", qlonglong(given.snapshot->end)},
                                                                 {"html", given.snapshot->html}});
        benchOpening = opening;
      }
      shown = 1;
    }
  } catch (const ApiFailure& failure) {
    if (self) self->said.show(failure.message());
  } catch (...) {
    if (self) self->said.show(QStringLiteral("暂时无法切换，请检查本机配置后重试"));
  }
  // Reached after failures too, so the switching flag is cleared and a later switch isn't blocked.
  if (!self) co_return;
  isSwitching = false;
  Q_EMIT changed();
}

void AiAssistantHubState::takeChange(const QVariantMap& change) {
  if (closed) return;
  const QString html = change.value(QStringLiteral("organizedHtml")).toString();
  if (benchFromDraft) {
    // The draft must still have the body the workbench opened with; otherwise bringing the edit
    // back would overwrite newer draft content, so the user is asked to reopen instead.
    if (first->current() && first->hasDraft() && first->organizedBody() == benchBody) {
      first->takeOrganizedBody(html, QStringLiteral("修改已带回草稿预览，确认后再导入正文"));
      shown = 0;
      Q_EMIT changed();
    } else {
      said.show(QStringLiteral("草稿已变化，请重新打开编辑与检查"));
    }
    return;
  }
  // Over the editor's own body: the edited body goes straight back and replaces it whole.
  Json map = Json::object();
  map["title"] = given.title.toStdString();
  map["organized_html"] = html.toStdString();
  map["source_materials"] = benchMaterials;
  // These values are positional and must follow the field order of AiImport; several neighbours
  // are plain booleans, so a swapped pair would still compile.
  AiImport record{AiDraft::local(std::move(map)),
                  false,
                  true,
                  false,
                  false,
                  std::nullopt,
                  given.kind,
                  given.aiImages,
                  true,
                  std::nullopt,
                  std::nullopt};
  finish(std::move(record));
}

// Results --------------------------------------------------------------------------------------

void AiAssistantHubState::dismiss() {
  closed = true;
  first->close();
  Q_EMIT finished(false);
}

// The record is moved into a shared const pointer so the variant can be copied cheaply. A second
// call gives an invalid variant, because `result` empties the stored outcome.
QVariant AiAssistantHubState::takeResult() {
  std::optional<AiImport> record = result();
  if (!record) return {};
  return QVariant::fromValue(AiImportPtr(std::make_shared<const AiImport>(std::move(*record))));
}

void AiAssistantHubState::takeImport() {
  std::optional<AiImport> record = first->takeImport();
  if (record) finish(std::move(*record));
}

// The outcome is stored before the signal, so a directly connected handler can already fetch it.
void AiAssistantHubState::finish(AiImport record) {
  outcome = std::move(record);
  closed = true;
  first->close();
  Q_EMIT finished(true);
}
