#pragma once
// "插入抽奖" / "插入我的投票": pages through the site's lotteries or the author's own polls with a
// title search, and writes the reference of the chosen row. Polls can be created or edited on
// the site from here (with the site permission "edit_polls"). Everything is tied to the site
// session that was current when the dialog opened: after a logout or another login the dialog
// refuses to load, edit, save or insert.
#include <qcoro/qcorotask.h>
#include <QVariantMap>
#include <memory>

#include "pages/authoring/dialogs/editor_dialog_state.h"
#include "pages/authoring/dialogs/poll_dialog_state.h"
#include "ui/record_list_model.h"

class ReferenceDialogState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool lottery READ lottery NOTIFY changed)
  Q_PROPERTY(QString heading READ heading NOTIFY changed)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
  Q_PROPERTY(RecordListModel* rows READ rows CONSTANT)
  Q_PROPERTY(int page READ page NOTIFY changed)
  Q_PROPERTY(int pages READ pages NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool canEditPolls READ canEditPolls NOTIFY changed)
  Q_PROPERTY(PollDialogState* poll READ poll NOTIFY pollChanged)

 public:
  explicit ReferenceDialogState(QObject* parent = nullptr);
  ~ReferenceDialogState() override;

  bool lottery() const { return lotteries; }
  QString heading() const;
  QString search() const { return searchText; }
  void setSearch(const QString& value);
  RecordListModel* rows() const { return model.get(); }
  int page() const { return current; }
  int pages() const { return pageCount; }
  bool loading() const { return isLoading; }
  bool canEditPolls() const;
  // The poll dialog's state while it is open.
  PollDialogState* poll() const { return pollState; }

  // option.lottery: true lists lotteries, false the user's polls. Loads page 1 and takes the
  // site session's generation.
  Q_INVOKABLE void open(const QVariantMap& option);
  Q_INVOKABLE void reload() { startLoad(); }
  Q_INVOKABLE void submitSearch();
  Q_INVOKABLE void previousPage();
  Q_INVOKABLE void nextPage();
  // "插入" on a row.
  Q_INVOKABLE void insert(int row);
  // "创建投票" (row -1) or "修改投票".
  Q_INVOKABLE void edit(int row);
  // The view closed the poll dialog.
  Q_INVOKABLE void closePoll();

  QCoro::Task<> load();
  QCoro::Task<> editNow(int row);

 Q_SIGNALS:
  void pollChanged();

 private:
  void startLoad();
  bool sessionChanged() const;
  SiteApi* site() const;

  std::unique_ptr<RecordListModel> model;
  bool lotteries = false;
  QString searchText;
  int current = 1;
  int pageCount = 1;
  quint64 request = 0;
  bool isLoading = true;
  qint64 generation = 0;
  PollDialogState* pollState = nullptr;
  QPointer<PollDialogState> retired;
};
