/*
 * Runs one AI edit on the open task: it cuts the introduction into segments, sends them with the
 * instruction to the configured model, and merges the returned edits into the task. aiEdit wraps
 * the work as a page step, applyAiInstruction prepares the request and applies the reply, and
 * runWorkbench chooses the endpoint and parses the answer. The task is changed only after a parsed
 * reply has arrived and the same task is still open. Failures before that travel up as exceptions.
 */
#include "pages/templates/template_edit.h"

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/net/api.h"
#include "core/submission/work_document.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/post_assembly.h"
#include "pages/templates/template_ai.h"
#include "pages/templates/templates_page.h"

using namespace dynamic_templates;

namespace templates_page {

namespace {

// Both limits count bytes of the serialized request, not characters. A Chinese character takes
// three bytes in UTF-8, so 12000 bytes hold fewer than 4000 of them once the JSON around them is
// counted. A request of exactly the limit passes.
constexpr size_t builtinBytes = 12000;
constexpr size_t customBytes = 200000;

std::string encoded(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool exactlyTrue(const Json& value) { return value.is_boolean() && value.get<bool>(); }

// Throws rather than returns, so a coroutine that calls it after a wait stops before it uses a
// page that is gone or no longer current.
void stillCurrent(const QPointer<TemplatesPage>& page) {
  if (!page || !page->current()) throw ApiFailure(409, QStringLiteral("账号已切换"));
}

// Gives the first segment with this id, or an empty string when none has it.
QString segmentText(const Json& segments, const QString& id) {
  for (const Json& segment : api::rows(segments))
    if (api::text(api::member(segment, "id")) == id) return api::text(api::member(segment, "text"));
  return {};
}

}  // namespace

Json editChatBody(const QString& model, const Json& request) {
  Json body = Json::object();
  body["model"] = utf8(model);
  body["stream"] = false;
  body["max_tokens"] = 6000;
  // The request travels as JSON text inside the user message, so it is serialized here and escaped
  // again when the body is sent.
  body["messages"] = Json::array({
      Json{{"role", "system"}, {"content", utf8(submission_workbench::workbenchInstruction())}},
      Json{{"role", "user"}, {"content", encoded(request)}},
  });
  return body;
}

QCoro::Task<WorkbenchReply> runWorkbench(QPointer<TemplatesPage> page, Json request) {
  stillCurrent(page);
  auto reading = templates_ai::config(page->owner());
  const Json settings = co_await std::move(reading);
  stillCurrent(page);
  const bool custom = templates_ai::custom(settings);
  // Measured before any question, so that a request too large for the chosen model is refused
  // without asking for consent.
  if (encoded(request).size() > (custom ? customBytes : builtinBytes))
    throw ApiFailure(
        413, QStringLiteral("资料过长，请先在“资料”填写较短的作品介绍，或使用自定义模型。原文已保留"));
  if (custom) {
    const QString key = api::text(api::member(settings, "key"));
    const QString model = api::text(api::member(settings, "model"));
    // The settings come from the vault as they were stored, so key and model are tested here as
    // well, before anything is sent.
    if (key.isEmpty() || model.isEmpty()) throw ApiFailure(400, QStringLiteral("请先配置自定义 AI"));
    const QUrl endpoint(ai::aiEndpoint(api::text(api::member(settings, "address"))));
    AiTransport::JsonOptions options;
    options.body = editChatBody(model, request);
    options.token = key;
    auto asking = page->transport()->json(endpoint, std::move(options));
    const Json answer = co_await std::move(asking);
    stillCurrent(page);
    const Json choices = api::rows(api::member(answer, "choices"));
    // Must come before choices[0] below, which has no element to read in an empty list.
    if (choices.empty()) throw ApiFailure(502, QStringLiteral("AI 没有返回结果"));
    co_return submission_workbench::parseWorkbench(api::member(api::member(choices[0], "message"), "content"),
                                                   request);
  }
  auto consenting = templates_ai::ensureIdentity(
      page, QStringLiteral("会将当前会话交给岚帆服务向官网核验；所选作品文字交给 Cloudflare AI。"
                           "每次调用与现有投稿助手共用每日额度。不上传下载密码和自购证明。"));
  // A refusal throws here, so the built-in call is never reached without consent. No further page
  // check is needed before it, because ensureIdentity ends with that same check.
  co_await std::move(consenting);
  auto asking = page->builtinTask(request);
  const Json answer = co_await std::move(asking);
  stillCurrent(page);
  co_return submission_workbench::parseWorkbench(api::member(answer, "result"), request);
}

QCoro::Task<> applyAiInstruction(QPointer<TemplatesPage> page, QString instruction) {
  if (!page) co_return;
  Json* open = page->task();
  if (!open) throw ApiFailure(400, QStringLiteral("请先创建投稿任务"));
  // Both conditions must hold: a task with needs_latest true but post_id 0 may still be edited.
  if (exactlyTrue(api::member(*open, "needs_latest")) && api::number(api::member(*open, "post_id")) > 0)
    throw ApiFailure(409, QStringLiteral("请先在“资料”载入官网最新内容，再修改已提交的作品"));
  if (instruction.trimmed().isEmpty()) throw ApiFailure(400, QStringLiteral("请先发送修改要求"));

  // A copy, because the open task can change during the call. The request and the later restoring
  // of secrets must both work from the same state.
  const Json task = copyDynamicJson(*open);
  const QString taskId = api::text(api::member(task, "id"));
  WorkDocument document(dynamicDescription(task));
  const Json segments = document.segments();
  if (segments.empty()) throw ApiFailure(400, QStringLiteral("请先提取作品来源或填写作品介绍"));
  const Json request = submission_workbench::taskRequest(
      QStringLiteral("command"), api::text(api::member(api::member(task, "fields"), "title")),
      dynamicAiInstruction(task, instruction), dynamicAiSegments(task, segments), Json::array());

  auto running = runWorkbench(page, request);
  const WorkbenchReply reply = co_await std::move(running);
  // The step runs alone, but the edit belongs to the task it was made for.
  if (!page || !page->current() || !page->task() || page->openTaskId() != taskId) co_return;

  QStringList lines;
  if (!reply.edits.empty()) {
    // The masks of stored secrets go back to the secrets where the model kept them.
    Json edits = Json::array();
    for (Json edit : reply.edits) {
      const QString id = api::text(api::member(edit, "id"));
      // The text of the segment as it was cut before sending is looked up by id and passed along
      // with the model's text.
      edit["text"] = utf8(dynamicRestoreSecrets(task, segmentText(segments, id), api::text(edit["text"])));
      edits.push_back(std::move(edit));
    }
    // Applied before the task is touched, so an exception here leaves the task unchanged.
    const QString body = document.apply(edits);
    // The live task is fetched anew and edited instead of the copy. Its fields are copied whole
    // and only body_html is replaced, so changes made to the other fields during the call survive.
    Json& current = *page->task();
    Json fields = api::object(api::member(current, "fields"));
    fields["body_html"] = utf8(body);
    current["fields"] = std::move(fields);
    current["status"] = "collecting";
    page->save();
    lines.append(QStringLiteral("已按要求修改作品介绍；原始来源和下载模块保留。"));
  } else {
    lines.append(QStringLiteral("AI 未修改正文。"));
  }
  lines.append(reply.notes);
  page->reply(lines.join(u'\n'));
}

QCoro::Task<> aiEdit(QPointer<TemplatesPage> page) {
  if (!page) co_return;
  // The instruction is read when the step runs, not when it is built, so it comes from the task
  // open at that moment. The lambda is no coroutine itself: it hands page and instruction by value
  // to applyAiInstruction, which therefore does not depend on the lambda staying alive. Without a
  // task the instruction is empty, and the missing task is reported there.
  TemplatesPage::Step step = [page]() -> QCoro::Task<> {
    const Json* open = page ? page->task() : nullptr;
    const QString instruction = open ? api::text(api::member(*open, "last_instruction")) : QString();
    return applyAiInstruction(page, instruction);
  };
  auto running = page->perform(std::move(step));
  co_await std::move(running);
}

}  // namespace templates_page
