/*
 * Derives the open ids from the page's open task, empty when there is none, and builds the
 * feedback through which the page's actions report failures.
 */
#include "pages/templates/templates_page.h"

#include <QPointer>

#include "base/json.h"

QString TemplatesPage::openTemplateId() const {
  const Json* open = task();
  return open ? api::text(api::member(api::member(*open, "template"), "id")) : QString();
}

QString TemplatesPage::openTaskId() const {
  const Json* open = task();
  return open ? api::text(api::member(*open, "id")) : QString();
}

shared::Feedback TemplatesPage::feedback() const {
  shared::Feedback said = feedbackOf(nullptr);
  QPointer<TemplatesPage> self(const_cast<TemplatesPage*>(this));
  // The feedback may outlive the page, so its message function holds a weak pointer and does
  // nothing once the page is gone.
  said.message = [self](QString text) {
    if (self) self->message(text);
  };
  return said;
}

shared::Feedback TemplatesPage::feedbackOf(const TemplatesPage* page) {
  if (page) return page->feedback();
  shared::Feedback said;
  said.source = QStringLiteral("dynamic-templates");
  said.message = [](QString) {};
  return said;
}
