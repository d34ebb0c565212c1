#pragma once
// "创建投票" / "修改投票": the poll form, saved on the site at once ("poll/create" or
// "poll/update") under the site session the reference dialog opened with. Made by the reference
// dialog's state for each poll it edits.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

#include "core/editor/editor_references.h"
#include "pages/authoring/post_editor_state.h"

class PollDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the reference dialog")
  Q_PROPERTY(bool creating READ creating CONSTANT)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(bool images READ images WRITE setImages NOTIFY changed)
  Q_PROPERTY(bool multi READ multi WRITE setMulti NOTIFY changed)
  Q_PROPERTY(QString max READ max WRITE setMax NOTIFY changed)
  Q_PROPERTY(QString start READ start WRITE setStart NOTIFY changed)
  Q_PROPERTY(QString end READ end WRITE setEnd NOTIFY changed)
  Q_PROPERTY(int optionCount READ optionCount NOTIFY changed)
  Q_PROPERTY(QVariantList options READ optionList NOTIFY changed)
  Q_PROPERTY(bool canRemoveOption READ canRemoveOption NOTIFY changed)
  Q_PROPERTY(bool canUpload READ canUpload CONSTANT)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)

 public:
  // `poll` is the "poll/info" data of an edited poll, none for a new one.
  PollDialogState(PostEditorState* editor, std::optional<Json> poll, qint64 accountGeneration,
                  QObject* parent = nullptr);
  ~PollDialogState() override;

  bool creating() const { return !form.id.has_value(); }
  QString title() const { return form.title; }
  void setTitle(const QString& value) { set(form.title, value); }
  bool images() const { return form.images; }
  void setImages(bool on);
  bool multi() const { return form.multi; }
  void setMulti(bool on);
  QString max() const { return form.max; }
  void setMax(const QString& value) { set(form.max, value); }
  QString start() const { return form.start; }
  void setStart(const QString& value) { set(form.start, value); }
  QString end() const { return form.end; }
  void setEnd(const QString& value) { set(form.end, value); }
  int optionCount() const { return int(form.options.size()); }
  // Each {text, image}.
  QVariantList optionList() const;
  bool canRemoveOption() const { return form.options.size() > 2; }
  bool canUpload() const { return editor != nullptr; }
  bool saving() const { return isSaving; }
  QString error() const { return errorLine; }

  Q_INVOKABLE void addOption();
  Q_INVOKABLE void removeOption(int index);
  Q_INVOKABLE void setOptionText(int index, const QString& value);
  Q_INVOKABLE void setOptionImage(int index, const QString& value);
  Q_INVOKABLE void uploadOptionImage(int index);
  Q_INVOKABLE void save();
  // The view closed the dialog (cancelled, or after `saved`).
  Q_INVOKABLE void dismiss();

  QCoro::Task<> saveNow();

 Q_SIGNALS:
  void changed();
  // The poll is on the site: the view closes the dialog.
  void saved();
  void dismissed();

 private:
  void set(QString& field, const QString& value);
  void setError(const QString& text);
  QCoro::Task<> upload(quint64 key);
  int indexOf(quint64 key) const;

  QPointer<PostEditorState> editor;
  qint64 generation;
  editor_references::PollForm form;
  QList<quint64> keys;  // one per option, so a finished upload finds its option
  quint64 nextKey = 0;
  bool isSaving = false;
  bool closed = false;
  QString errorLine;
};
