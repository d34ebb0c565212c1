#include "pages/templates/templates_page.h"

#include "base/json.h"

QString TemplatesPage::openTemplateId() const {
  const Json* open = task();
  return open ? api::text(api::member(api::member(*open, "template"), "id")) : QString();
}

QString TemplatesPage::openTaskId() const {
  const Json* open = task();
  return open ? api::text(api::member(*open, "id")) : QString();
}
