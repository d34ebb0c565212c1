// The site profiles the feeds and people lists keep: at most 500, the oldest dropped first, a
// profile stored again counting as the newest.
#include <QtTest>

#include "core/state/site_profiles.h"

class SiteProfilesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void keepsTheNewest500() {
    SiteProfiles profiles;
    for (qint64 id = 1; id <= 500; ++id) profiles.insert(id, Json{{"id", id}});
    profiles.insert(1, Json{{"id", 1}, {"nickname", "again"}});  // 1 is now the newest
    profiles.insert(501, Json{{"id", 501}});
    QCOMPARE(profiles.size(), SiteProfiles::cap);
    QVERIFY(!profiles.contains(2));
    QVERIFY(profiles.contains(1));
    QCOMPARE(profiles.value(1).value()["nickname"], Json("again"));
    QVERIFY(profiles.contains(501));
    profiles.clear();
    QVERIFY(profiles.isEmpty());
    QVERIFY(!profiles.value(1));
  }
};

QTEST_GUILESS_MAIN(SiteProfilesTest)
#include "tst_site_profiles.moc"
