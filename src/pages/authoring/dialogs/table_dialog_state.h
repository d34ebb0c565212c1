#pragma once
// "插入表格" / "编辑表格": the row and column counts (applied with "应用行列数"), one field per
// cell, the size, border and alignment. A table opened from the body ({start, end}) is
// rewritten in place; otherwise the table replaces the selection.
#include <QStringList>
#include <QVariantMap>

#include "pages/authoring/dialogs/editor_dialog_state.h"

class TableDialogState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
  Q_PROPERTY(int rows READ rows NOTIFY changed)
  Q_PROPERTY(int cols READ cols NOTIFY changed)
  Q_PROPERTY(QString rowsInput READ rowsInput WRITE setRowsInput NOTIFY changed)
  Q_PROPERTY(QString colsInput READ colsInput WRITE setColsInput NOTIFY changed)
  Q_PROPERTY(QStringList cells READ cells NOTIFY changed)
  Q_PROPERTY(QString width READ width WRITE setWidth NOTIFY changed)
  Q_PROPERTY(QString height READ height WRITE setHeight NOTIFY changed)
  Q_PROPERTY(int border READ border WRITE setBorder NOTIFY changed)
  Q_PROPERTY(int align READ align WRITE setAlign NOTIFY changed)
  Q_PROPERTY(QStringList borderLabels READ borderLabels CONSTANT)
  Q_PROPERTY(QStringList alignLabels READ alignLabels CONSTANT)

 public:
  using EditorDialogState::EditorDialogState;

  bool editing() const { return hasTable; }
  int rows() const { return r; }
  int cols() const { return c; }
  QString rowsInput() const { return rowsText; }
  void setRowsInput(const QString& value);
  QString colsInput() const { return colsText; }
  void setColsInput(const QString& value);
  QStringList cells() const { return texts; }
  QString width() const { return widthText; }
  void setWidth(const QString& value);
  QString height() const { return heightText; }
  void setHeight(const QString& value);
  // Indexes into the label lists: solid, dashed, dotted, none; left, center, right.
  int border() const { return borderIndex; }
  void setBorder(int index);
  int align() const { return alignIndex; }
  void setAlign(int index);
  static QStringList borderLabels() { return {"实线", "虚线", "点线", "无边框"}; }
  static QStringList alignLabels() { return {"靠左", "居中", "靠右"}; }

  Q_INVOKABLE void open(const QVariantMap& option = {});
  Q_INVOKABLE void setCell(int row, int col, const QString& text);
  // "应用行列数".
  Q_INVOKABLE void resize();
  // "应用".
  Q_INVOKABLE void confirm();

 private:
  void set(QString& field, const QString& value);

  QString markup;  // the selection or the table's source
  qsizetype start = -1;
  qsizetype end = -1;
  bool hasTable = false;
  int r = 2;
  int c = 2;
  QString rowsText;
  QString colsText;
  QStringList texts;
  QString widthText;
  QString heightText;
  int borderIndex = 0;
  int alignIndex = 0;
};
