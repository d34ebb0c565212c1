#pragma once
// The profile form: loads the account record once, edits nickname, introduction, website,
// location, sex, avatar and space background, uploads the two pictures to the site and saves only
// the keys that changed; after a save the signed-in user is re-read (which also carries the new
// nickname and avatar to the chat identity). ProfileForm.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "base/json.h"
#include "core/state/app_state.h"
#include "ui/async_pane_state.h"
#include "ui/page_feedback.h"

namespace profile_form {

inline constexpr int nicknameLimit = 30;
inline constexpr int descriptionLimit = 255;

// The seven edited keys, in screen order of the save body.
const QStringList& keys();
// The values {"nickname", "description", "website", "location", "sex", "avatar", "banner"} of an
// account record: each text member, else its entry in "meta" (a map, or a list of {key, value}),
// else empty; "sex" is "secret" when absent.
Json fieldsOf(const Json& record);
// The keys of `now` whose value differs from `baseline`, with their new values, in key order.
Json changes(const Json& now, const Json& baseline);
// The drop-down: values and their labels, in order.
const QStringList& sexValues();
const QStringList& sexLabels();
// A website the save accepts: empty, or an openable http or https address.
bool websiteAccepted(const QString& website);

}  // namespace profile_form

class ProfileFormState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY changed)
  Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
  Q_PROPERTY(QString website READ website WRITE setWebsite NOTIFY changed)
  Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY changed)
  Q_PROPERTY(int sexIndex READ sexIndex WRITE setSexIndex NOTIFY changed)
  Q_PROPERTY(QStringList sexLabels READ sexLabels CONSTANT)
  Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
  Q_PROPERTY(QString banner READ banner NOTIFY changed)
  Q_PROPERTY(QVariantMap avatarRecord READ avatarRecord NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
  Q_PROPERTY(QString nicknameCounter READ nicknameCounter NOTIFY changed)
  Q_PROPERTY(int descriptionLimit READ descriptionLimit CONSTANT)

 public:
  explicit ProfileFormState(QObject* parent = nullptr);
  ~ProfileFormState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* item);
  AsyncPaneState* pane() const { return loader; }
  bool loaded() const { return baseline.has_value(); }
  QString nickname() const { return fieldText("nickname"); }
  void setNickname(const QString& value);
  QString description() const { return fieldText("description"); }
  void setDescription(const QString& value);
  QString website() const { return fieldText("website"); }
  void setWebsite(const QString& value);
  QString location() const { return fieldText("location"); }
  void setLocation(const QString& value);
  int sexIndex() const;
  void setSexIndex(int index);
  QStringList sexLabels() const { return profile_form::sexLabels(); }
  QString sex() const { return fieldText("sex"); }
  QString avatar() const { return fieldText("avatar"); }
  QString banner() const { return fieldText("banner"); }
  QVariantMap avatarRecord() const { return {{QStringLiteral("avatar"), avatar()}}; }
  bool busy() const { return working; }
  QString saveLabel() const;
  QString nicknameCounter() const;
  int descriptionLimit() const { return profile_form::descriptionLimit; }
  const Json& fields() const { return values; }

  shared::Feedback& feedback() { return feedbackTo; }

  // "保存个人资料"; completes when the save ended (the form may be gone).
  QCoro::Task<> saveProfile();
  // "上传头像" ("avatar") and "上传空间背景" ("banner").
  QCoro::Task<> uploadPicture(QString kind);
  Q_INVOKABLE void save();
  Q_INVOKABLE void upload(const QString& kind);
  // The view's file panel answers the pick request; an empty address means none was chosen.
  Q_INVOKABLE void imageChosen(const QUrl& file);

 Q_SIGNALS:
  void appStateChanged();
  void changed();
  // The view opens its file panel and answers with imageChosen().
  void pickImageRequested();

 private:
  QString fieldText(const char* key) const;
  void setField(const char* key, const QString& value);
  void takeRecord();
  void setBusy(bool on);

  QPointer<AppState> state;
  AsyncPaneState* loader = nullptr;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("account"));
  shared::ViewAnswer filePick;
  Json values = profile_form::fieldsOf(Json::object());
  std::optional<Json> baseline;
  bool working = false;
};
