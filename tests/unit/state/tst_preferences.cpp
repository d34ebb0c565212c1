// The settings file through the sections of its owners: what one owner writes comes back from the
// file, and what it does not own stays as the file had it.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/state/preferences.h"
#include "test_await.h"

using test::await;

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

Json parsed(const QByteArray& bytes) {
  return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

}  // namespace

class PreferencesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root;
  QString file() const { return root->path() + "/library.json"; }

 private Q_SLOTS:
  void init() { root = std::make_unique<QTemporaryDir>(); }

  // Written through one owner's sections, read back by a fresh start; another owner's key keeps
  // its value, its number kinds and its place.
  void roundTripLeavesOtherOwnersIntact() {
    const QByteArray other = R"({"revision":3,"ratio":2.0,"list":[1,"a",null]})";
    writeAll(file(), R"({"announcements":)" + other + R"(,"checkinLatest":{"8":{"status":"signed"}}})");
    {
      Preferences preferences;
      preferences.load(file());
      QVERIFY(preferences.notice().isEmpty());
      SettingsSection mine(preferences, "updateOffers");
      QVERIFY(mine.read().is_null());
      mine.write(Json::array({"linux-x86_64:11"}));
      AccountSection latest(preferences, "checkinLatest");
      QCOMPARE(latest.record(8), Json::parse(R"({"status":"signed"})"));
      latest.write(7, Json::parse(R"({"status":"failed","point":2})"));
      await(mine.save());
    }
    const Json saved = parsed(readAll(file()));
    QCOMPARE(QString::fromStdString(saved["announcements"].dump()), QString::fromUtf8(other));
    QCOMPARE(saved.begin().key(), std::string("announcements"));
    QCOMPARE(saved["checkinLatest"]["8"], Json::parse(R"({"status":"signed"})"));

    Preferences again;
    again.load(file());
    QCOMPARE(SettingsSection(again, "updateOffers").read(), Json::array({"linux-x86_64:11"}));
    AccountSection latest(again, "checkinLatest");
    QCOMPARE(latest.record(7), Json::parse(R"({"status":"failed","point":2})"));
    QCOMPARE(latest.record(8), Json::parse(R"({"status":"signed"})"));
    QCOMPARE(latest.record(9), Json::object());
    QVERIFY(latest.value(9).is_null());
  }

  // An account section over a value of the wrong shape reads as empty and is replaced on write;
  // a record that is not an object reads as empty but is handed out as it is.
  void accountSectionOfWrongShape() {
    writeAll(file(), R"({"drafts":"broken","history":{"7":[{"id":1}],"8":"x"}})");
    Preferences preferences;
    preferences.load(file());
    AccountSection drafts(preferences, "drafts");
    QCOMPARE(drafts.record(7), Json::object());
    drafts.write(7, Json::parse(R"({"new":{}})"));
    AccountSection history(preferences, "history");
    QCOMPARE(history.value(7), Json::parse(R"([{"id":1}])"));
    QCOMPARE(history.record(8), Json::object());
    await(drafts.save());
    const Json saved = parsed(readAll(file()));
    QCOMPARE(saved["drafts"], Json::parse(R"({"7":{"new":{}}})"));
    QCOMPARE(saved["history"]["8"], Json("x"));
  }

  // Removing a key removes only that key; without a loaded file nothing is written anywhere.
  void eraseAndNoFile() {
    writeAll(file(), R"({"a":1,"b":2})");
    Preferences preferences;
    preferences.load(file());
    SettingsSection a(preferences, "a");
    a.erase();
    QVERIFY(a.read().is_null());
    await(a.save());
    QCOMPARE(parsed(readAll(file())), Json::parse(R"({"b":2})"));

    Preferences memory;
    SettingsSection kept(memory, "a");
    kept.write(5);
    await(kept.save());
    QCOMPARE(kept.read(), Json(5));
    QCOMPARE(parsed(readAll(file())), Json::parse(R"({"b":2})"));
  }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
