#pragma once
// The ten tools of the submission workbench, in their order, with the texts of their tiles and
// panels.
#include <QList>
#include <QString>
#include <QVariantList>

struct WorkbenchTool {
  QString key;
  QString label;
  QString subtitle;
  QString icon;
};

namespace workbench_tools {

const QList<WorkbenchTool>& all();
// The tool of a key; the first tool for a key that names none.
const WorkbenchTool& find(const QString& key);
bool known(const QString& key);
QVariantList rows();  // {key, label, subtitle, icon} per tool

}  // namespace workbench_tools
