/*
 * Keeps the fixed table of workbench tools and answers lookups in it. The table is built once, on
 * the first call of all(), and the other functions walk that same list, so its order is also the
 * order of rows() and its first entry is the fallback of find().
 */
#include "ui/workbench/workbench_tools.h"

#include <QVariantMap>

namespace workbench_tools {

const QList<WorkbenchTool>& all() {
  static const QList<WorkbenchTool> tools = {
      {"metadata", "自动整理作品资料", "提取作者、社团、平台、日期等，只采用有原文依据的资料", "dataset"},
      {"preflight", "投稿前检查", "先检查官网规范，再按需进行 AI 内容检查", "fact_check"},
      {"command", "一句话操作投稿", "描述你要修改的内容，先看修改结果再应用", "auto_awesome"},
      {"selection", "局部处理", "只修改打开助手前选中的文字，其他内容保持原样", "text_fields"},
      {"review", "审核意见修改助手", "粘贴审核意见，逐项核对并生成修改建议", "rule_folder"},
      {"layout", "智能整理排版", "识别段落层级与列表，保留原文和图片链接", "auto_fix_high"},
      {"proofread", "翻译质量复核", "对照来源原文检查漏译、数字和事实差异", "spellcheck"},
      {"duplicates", "疑似重复投稿", "按作品编号与名称搜索官网，结果仅作为疑似重复提示", "find_in_page"},
      {"download", "拆分下载信息", "粘贴分享信息，核对地址、提取码和解压密码后插入官网下载模块", "add_link"},
      {"habits", "个人投稿习惯", "保存本机排版偏好，按账号区分；不会记住资源密码或自购证明", "tune"},
  };
  return tools;
}

const WorkbenchTool& find(const QString& key) {
  for (const WorkbenchTool& tool : all())
    if (tool.key == key) return tool;
  // A miss is not reported: an unknown key yields the "metadata" entry, so a caller that must tell
  // the two apart asks known() first.
  return all().first();
}

bool known(const QString& key) {
  return std::any_of(all().begin(), all().end(),
                     [&key](const WorkbenchTool& tool) { return tool.key == key; });
}

QVariantList rows() {
  QVariantList out;
  for (const WorkbenchTool& tool : all())
    out.append(QVariantMap{
        {"key", tool.key}, {"label", tool.label}, {"subtitle", tool.subtitle}, {"icon", tool.icon}});
  return out;
}

}  // namespace workbench_tools
