/*
 * Runs the two ways of getting a draft for the template editor: learning one from a page or pasted
 * text, and having an AI refine an existing template. Each entry point wraps its work in a step
 * and hands it to the page's perform. When the draft is ready and the page still current, the step
 * opens the editor, and saving is left to that.
 */
#include "pages/templates/template_runs.h"

#include "base/failure.h"
#include "core/state/app_state.h"
#include "core/templates/template_learning.h"
#include "core/templates/template_refinement.h"
#include "pages/templates/template_ai.h"
#include "pages/templates/template_editor_state.h"
#include "pages/templates/templates_page.h"

using namespace dynamic_templates;

bool LearnTemplateForm::accept() const { return !link().isEmpty() || !text().isEmpty(); }

namespace templates_page {

namespace {
// Throws where the steps above it in the flow would simply return, because runTemplateRefine must
// produce a template and has no empty result to give.
void stillCurrent(const QPointer<TemplatesPage>& page) {
  if (!page || !page->current()) throw ApiFailure(409, QStringLiteral("账号已切换"));
}
QCoro::Task<> learnStep(QPointer<TemplatesPage> page, QString link, QString text) {
  Json source;
  // Pasted text wins: with both fields filled, nothing is fetched and the link is only recorded as
  // the source's URL.
  if (!text.isEmpty()) {
    source = pastedSource(link, text);
  } else {
    auto fetching = page->fetchSource(link);
    source = co_await std::move(fetching);
  }
  if (!page || !page->current()) co_return;
  const DynamicTemplate draft = learnDynamicTemplate(source);
  auto editing = editTemplate(page, std::nullopt, draft.json());
  co_await std::move(editing);
}

QCoro::Task<> refineStep(QPointer<TemplatesPage> page, DynamicTemplate from) {
  auto running = runTemplateRefine(page, from);
  const DynamicTemplate proposal = co_await std::move(running);
  if (!page || !page->current()) co_return;
  // The proposal goes in as an existing template and keeps the id of the one refined, so saving
  // adds a version to it.
  auto editing = editTemplate(page, proposal);
  co_await std::move(editing);
}

}  // namespace

Json pastedSource(const QString& link, const QString& text) {
  Json blocks = Json::array();
  for (const QString& line : text.split(u'\n')) blocks.push_back(Json{{"kind", "p"}, {"text", utf8(line)}});
  Json source = Json::object();
  source["url"] = utf8(link);
  source["title"] = "粘贴资料";
  source["text"] = utf8(text);
  source["blocks"] = std::move(blocks);
  return source;
}

QCoro::Task<> learn(QPointer<TemplatesPage> page) {
  if (!page) co_return;
  DialogForm<LearnTemplateForm> form(new LearnTemplateForm);
  QVariantMap properties;
  properties.insert(QStringLiteral("form"), QVariant::fromValue(form.get()));
  auto showing = page->dialog(QStringLiteral("LearnTemplateDialog.qml"), properties);
  const bool accepted = co_await std::move(showing);
  // The form is tested again after the dialog closes, so a run never starts with both fields
  // blank.
  if (!accepted || !form->accept() || !page || !page->current()) co_return;
  const QString link = form->link();
  const QString text = form->text();
  // The step owns copies of both texts, so it does not depend on the form.
  TemplatesPage::Step step = [page, link, text] { return learnStep(page, link, text); };
  auto running = page->perform(std::move(step));
  co_await std::move(running);
}

QCoro::Task<> refineTemplate(QPointer<TemplatesPage> page, DynamicTemplate from) {
  if (!page) co_return;
  TemplatesPage::Step step = [page, from] { return refineStep(page, from); };
  auto running = page->perform(std::move(step));
  co_await std::move(running);
}

QCoro::Task<DynamicTemplate> runTemplateRefine(QPointer<TemplatesPage> page, DynamicTemplate from) {
  // Needed before page->owner() is used, and repeated after the waits below because the account
  // may change during each.
  stillCurrent(page);
  const Json request = dynamicTemplateRefineRequest(from);
  auto reading = templates_ai::config(page->owner());
  const Json settings = co_await std::move(reading);
  stillCurrent(page);
  // Measured before any question, so that a request too large is refused without asking.
  if (request.dump().size() > 12000)
    throw ApiFailure(413, QStringLiteral("模板与网页摘录超过12KB，请缩短模板说明后重试"));
  Json reply;
  if (templates_ai::custom(settings)) {
    auto sending = sendTemplateRefine(*page->transport(), settings, QString(), request);
    reply = co_await std::move(sending);
  } else {
    // Consent comes before the request is sent; the user's own service, in the branch above, is
    // called without this question.
    auto consenting = templates_ai::ensureIdentity(
        page, QStringLiteral("会将当前会话交给岚帆服务向官网核验；模板规则与网页前1800字交给 Cloudflare AI。"
                             "此操作与现有投稿助手共用每日额度。生成结果需要你确认保存。"));
    co_await std::move(consenting);
    auto asking = page->builtinTask(request);
    const Json answer = co_await std::move(asking);
    reply = api::member(answer, "result");
  }
  stillCurrent(page);
  co_return parseDynamicTemplateProposal(reply, from);
}

}  // namespace templates_page
