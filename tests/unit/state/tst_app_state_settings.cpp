// Settings file, preferences, drafts, history and the start-up steps that need no site.
#include <sys/mount.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "base/failure.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "core/state/draft_room.h"
#include "core/state/preferences.h"
#include "core/state/secure_vault.h"
#include "core/state/settings_file.h"
#include "state_helper.h"
#include "test_await.h"

using test::await;

namespace {

// The last argument turns exceptions off, so malformed text comes back as a discarded value
// instead of throwing out of a test.
Json parsed(const QByteArray& bytes) {
  return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// A file that cannot be opened gives null and malformed text gives a discarded value. Neither is
// an object, so the is_object() check after the kill rejects both.
Json readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Json();
  const QByteArray bytes = file.readAll();
  return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Creates or truncates the file. A failed QVERIFY here marks the test as failed but returns only
// from this helper, so the caller still runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// The writer child of the crash-safety test: rewrites a large settings map as fast as it can.
// Each snapshot holds one letter repeated, and its number, so a mixed file shows.
int persistChild(const QString& directory) {
  test::FakeHost host;
  BrowseCache cache;
  AppState state(stateOptions(directory, &cache));
  await(state.initialize());
  QFile out;
  out.open(stdout, QIODevice::WriteOnly);
  // There is no way out of this loop: the child runs until the parent kills it.
  for (int n = 1;; ++n) {
    // Both sections change in memory before the one persist(), so a snapshot always pairs its
    // number with its letter: n = 2 goes with 'c', and n = 27 with 'b' because 27 % 26 is 1.
    SettingsSection(state.preferences(), "seq").write(n);
    SettingsSection(state.preferences(), "pad").write(std::string(3 * 1024 * 1024, char('a' + n % 26)));
    await(state.persist());
    // Reported only after the second persist() has finished. From then on a complete file with seq
    // 2 or higher exists, and a kill interrupts the replacement of an existing file rather than
    // its first creation.
    if (n == 2) {
      out.write("ready\n");
      // QFile buffers its output and this loop never closes it, so without the flush the parent
      // could wait for its first byte until it times out.
      out.flush();
    }
  }
}

}  // namespace

class AppStateSettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root;
  std::unique_ptr<test::FakeHost> host;
  // States get this as a raw pointer, so it has to outlive them. They do not survive the test
  // function, and cleanup() runs after that.
  std::unique_ptr<BrowseCache> cache;

  QString dir() const { return root->path(); }
  QString file() const { return dir() + "/library.json"; }
  // Builds the state without starting it, for tests that need to see what happens before
  // initialize().
  std::unique_ptr<AppState> makeState() {
    return std::make_unique<AppState>(stateOptions(dir(), cache.get()));
  }
  // Returns once initialize() has finished. Settings files, vault entries and failure flags on the
  // host must be in place before this call, because start-up reads them.
  std::unique_ptr<AppState> started() {
    auto state = makeState();
    await(state->initialize());
    return state;
  }

 private Q_SLOTS:
  // Runs before every test function and every data row, so no row sees a file, a vault entry or a
  // cached answer left by another.
  void init() {
    root = std::make_unique<QTemporaryDir>();
    host = std::make_unique<test::FakeHost>();
    cache = std::make_unique<BrowseCache>();
  }
  // Takes things down in the reverse order of init(), so the temporary directory is deleted only
  // after the cache that points into it is gone.
  void cleanup() {
    cache.reset();
    host.reset();
    root.reset();
  }

  void noSettingsFile() {
    auto state = started();
    QVERIFY(!state->loading());
    QVERIFY(!state->dark());
    QCOMPARE(state->fontSize(), 17.0);
    QVERIFY(cache->cacheEnabled());
    // The cache gets its directory from the state during start-up; init() sets none here.
    QCOMPARE(cache->directory(), QDir(dir()).absolutePath() + "/browse-cache");
    QCOMPARE(state->startupError(), QString());
    QVERIFY(state->settingsNotice().isEmpty());
    QVERIFY(!state->user());
    // No remembered cookies: no site request, and the host stops system notifications.
    QCOMPARE(host->vaultCalls, QStringList{"read website.cookies"});
    QCOMPARE(host->configures.size(), 1);
    QCOMPARE(host->configures[0].value("uid").toInt(), 0);
    QCOMPARE(host->configures[0].value("enabled").toBool(), false);
    QVERIFY(!QFile::exists(file()));  // nothing written until something changes
  }

  void preferencesAtStart_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<bool>("cacheOn");
    QTest::newRow("defaults") << QByteArray("{}") << false << 17.0 << true;
    QTest::newRow("dark, cache off") << QByteArray(R"({"dark":true,"cacheEnabled":false})") << true << 17.0
                                     << false;
    // Only real JSON booleans count. The text "true" leaves dark at its default of off, and the
    // number 0 leaves the cache at its default of on.
    QTest::newRow("dark not exactly true")
        << QByteArray(R"({"dark":"true","cacheEnabled":0})") << false << 17.0 << true;
    // Sizes are clamped to 13 to 26 rather than rejected: 40 becomes 26, and 5 in the next row
    // becomes 13.
    QTest::newRow("font too large") << QByteArray(R"({"fontSize":40})") << false << 26.0 << true;
    QTest::newRow("font too small") << QByteArray(R"({"fontSize":5})") << false << 13.0 << true;
    QTest::newRow("font real") << QByteArray(R"({"fontSize":13.5})") << false << 13.5 << true;
    // Null counts as a missing value and gives the default of 17, not the lower bound.
    QTest::newRow("font null") << QByteArray(R"({"fontSize":null})") << false << 17.0 << true;
    // Text is accepted if it holds a number, with the spaces around it ignored, and then passes
    // through the same clamp: "99" ends as 26.
    QTest::newRow("font as text") << QByteArray(R"({"fontSize":" 18.5 "})") << false << 18.5 << true;
    QTest::newRow("font text too large") << QByteArray(R"({"fontSize":"99"})") << false << 26.0 << true;
  }
  void preferencesAtStart() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, dark);
    QFETCH(double, fontSize);
    QFETCH(bool, cacheOn);
    writeFile(file(), settings);
    auto state = started();
    QCOMPARE(state->dark(), dark);
    QCOMPARE(state->fontSize(), fontSize);
    // The preference has to reach the cache object itself during start-up, not just be readable
    // from the state.
    QCOMPARE(cache->cacheEnabled(), cacheOn);
    QCOMPARE(state->startupError(), QString());
  }

  // An object is neither a number nor text, so unlike the odd values in preferencesAtStart it ends
  // the local restore with an error. Loading must still end, or the user would never get past the
  // start.
  void fontSizeOfWrongShapeStopsRestore() {
    writeFile(file(), R"({"fontSize":{"size":3}})");
    host->vault.insert(SecureVaultKeys::websiteCookies, R"([{"cookie":"s=1; Path=/"}])");
    auto state = started();
    QVERIFY(!state->loading());
    QVERIFY(state->startupError().startsWith("本机资料暂时无法读取："));
    // A normal start reads this key even when the vault is empty, as noSettingsFile shows. Its
    // absence here proves the restore stopped before it reached the saved session.
    QVERIFY(!host->vaultCalls.contains("read website.cookies"));
  }

  void unreadableFileIsSetAside_data() {
    QTest::addColumn<QByteArray>("content");
    // Exactly 8 * 1024 * 1024 bytes is already too large; fileJustUnderTheLimitIsRead covers one
    // byte less.
    QTest::newRow("8 MiB") << QByteArray(8388608, ' ');
    QTest::newRow("not JSON") << QByteArray("{\"dark\": tru");
    QTest::newRow("not an object") << QByteArray("[1,2]");
  }
  // Content that cannot be used is renamed, not deleted or overwritten, and start-up goes on with
  // the defaults. The rows cover size, syntax and a valid document of the wrong type.
  void unreadableFileIsSetAside() {
    QFETCH(QByteArray, content);
    writeFile(file(), content);
    auto state = started();
    QVERIFY(!state->loading());
    QCOMPARE(state->fontSize(), 17.0);
    const QStringList aside = QDir(dir()).entryList({"library.json.unreadable-*"});
    QCOMPARE(aside.size(), 1);
    QVERIFY(QRegularExpression("^library\\.json\\.unreadable-\\d{8}T\\d{6}Z$").match(aside[0]).hasMatch());
    QFile kept(dir() + "/" + aside[0]);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The bytes must survive unchanged, since this copy is all the user has left of the old
    // settings.
    QCOMPARE(kept.readAll(), content);
    QVERIFY(state->settingsNotice().contains(aside[0]));
    // The first write makes a new file; the old one stays beside it.
    await(state->setDark(true));
    QCOMPARE(readFile(file())["dark"], Json(true));
    QVERIFY(QFile::exists(dir() + "/" + aside[0]));
    state->dismissSettingsNotice();
    QVERIFY(state->settingsNotice().isEmpty());
  }

  void fileJustUnderTheLimitIsRead() {
    QByteArray content = "{\"dark\":true,\"pad\":\"";
    // The opening is 20 bytes and the closing 2, so taking off 3 leaves the total one short of the
    // limit: 20 + 8388585 + 2 = 8388607.
    content += QByteArray(8388608 - content.size() - 3, 'x');
    content += "\"}";
    QCOMPARE(content.size(), 8388607);
    writeFile(file(), content);
    auto state = started();
    QVERIFY(state->dark());
    QVERIFY(QDir(dir()).entryList({"library.json.unreadable-*"}).isEmpty());
  }

  // Before initialize() a save completes without an error and without touching the disk, so values
  // in memory cannot replace a settings file that has not been read yet.
  void persistBeforeStartWritesNothing() {
    auto state = makeState();
    await(state->setDark(true));
    QVERIFY(!QFile::exists(file()));
  }

  // All four saves are started before any is awaited, so they overlap. However they are merged or
  // ordered, the file has to end with the last value of each setting, and an earlier snapshot must
  // not land on top.
  void quickWritesEndWithTheLast() {
    auto state = started();
    auto a = state->setDark(true);
    auto b = state->setDark(false);
    auto c = state->setDark(true);
    auto d = state->setFont(20);
    await(std::move(a));
    await(std::move(b));
    await(std::move(c));
    await(std::move(d));
    const Json saved = readFile(file());
    QCOMPARE(saved["dark"], Json(true));
    QCOMPARE(saved["fontSize"], Json(20.0));
  }

  void writeFailureReachesTheCaller() {
    auto state = started();
    // A directory where the file should be: the write cannot replace it.
    QVERIFY(QDir().mkpath(file()));
    QVERIFY_THROWS_EXCEPTION(std::exception, await(state->setDark(true)));
    QVERIFY(state->dark());  // memory keeps the change
    // The user hears of it once, with the file it concerns.
    QVERIFY(state->settingsNotice().contains(QDir::toNativeSeparators(file())));
    state->dismissSettingsNotice();
    // The caller still gets the failure, but a notice the user has dismissed does not come back
    // for the same trouble.
    QVERIFY_THROWS_EXCEPTION(std::exception, await(state->setFont(18)));
    QVERIFY(state->settingsNotice().isEmpty());
    // rmdir only removes an empty directory, so this also shows that the failed writes left
    // nothing inside it.
    QVERIFY(QDir().rmdir(file()));
    await(state->setFont(19));
    // Only the font was changed in this last call, yet dark is saved too: each write holds the
    // whole settings map, so a later success makes up for an earlier failure.
    QCOMPARE(readFile(file())["dark"], Json(true));
  }

  // A disk filled to the brim: the write fails, the old file stays whole and the user is told;
  // once there is room again the change in memory is saved. Needs a small file system of its own
  // (root may mount one; elsewhere the test is skipped).
  void fullDiskKeepsTheOldFile() {
    if (::geteuid() != 0) QSKIP("mounting a small tmpfs needs root");
    const QString mount = dir() + "/small";
    QVERIFY(QDir().mkpath(mount));
    if (::mount("tmpfs", QFile::encodeName(mount).constData(), "tmpfs", 0, "size=256k") != 0)
      QSKIP("this machine does not let the test mount a tmpfs");
    // Declared before the cache, the state and the filler file, so it runs after they are
    // destroyed. MNT_DETACH detaches the mount even if something still holds it open, and
    // cleanup() can then delete the directory.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH); });
    const QString settings = mount + "/library.json";
    BrowseCache smallCache;
    auto state = std::make_unique<AppState>(stateOptions(mount, &smallCache));
    await(state->initialize());
    await(state->setFont(19));
    // The bytes are taken while there is still room, as the reference for what must remain after
    // the failed write.
    const QByteArray kept = [&] {
      QFile f(settings);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(kept.contains("\"fontSize\":19"));
    QVERIFY(kept.size() < 16 * 1024);  // fits QFileDevice's write buffer: the case that went wrong

    QFile filler(mount + "/filler");
    // Unbuffered, so each write goes straight to the file system and its result tells at once
    // whether there was room.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // The first loop stops when a whole 4096-byte block no longer fits. This one uses up what is
    // left a byte at a time, so not even a tiny settings file finds room.
    while (filler.write(block.constData(), 1) == 1) {
    }
    filler.close();

    QVERIFY_THROWS_EXCEPTION(std::exception, await(state->setDark(true)));
    QCOMPARE(readFile(settings), parsed(kept));
    QVERIFY(state->settingsNotice().contains(QDir::toNativeSeparators(settings)));
    QCOMPARE(QDir(mount).entryList({"library.json.*"}), QStringList());  // no temporary left behind
    QVERIFY(state->dark());

    QVERIFY(QFile::remove(mount + "/filler"));
    // Saves the font and, with it, the dark setting that could not be written while the disk was
    // full.
    await(state->setFont(20));
    // The old state goes before the next one starts, so what the next one knows can only have come
    // from the file.
    state.reset();
    auto next = std::make_unique<AppState>(stateOptions(mount, &smallCache));
    await(next->initialize());
    QVERIFY(next->dark());
    QCOMPARE(next->fontSize(), 20.0);
  }

  // What a write cut short by a kill leaves beside the file is removed at the next start; a file
  // set aside as unreadable is the user's and stays.
  void staleTemporariesAreRemovedAtStart() {
    writeFile(file(), R"({"dark":true})");
    // Six characters after the dot mark a leftover of an interrupted write. The name ending in
    // toolong1 has eight and stays, so clean-up goes by the exact shape of the name and not just
    // the prefix.
    writeFile(dir() + "/library.json.Ab12Cd", QByteArray(64 * 1024, 'x'));
    writeFile(dir() + "/library.json.unreadable-20260101T000000Z", "{");
    writeFile(dir() + "/library.json.toolong1", "x");
    auto state = started();
    QVERIFY(state->dark());
    QCOMPARE(
        QDir(dir()).entryList({"library.json*"}, QDir::Files, QDir::Name),
        QStringList({"library.json", "library.json.toolong1", "library.json.unreadable-20260101T000000Z"}));
  }

  // A snapshot the next start would set aside is never written: the file keeps the last one that
  // fitted, the user is told what did not save and what to do, and a draft that did not fit
  // leaves memory again, so the other settings go on saving.
  void settingsPastTheReadLimitAreNotWritten() {
    auto state = started();
    await(state->setFont(19));
    const Json kept = readFile(file());
    // The text alone is as long as the limit. Its quotes, its key and the other settings push the
    // snapshot over it.
    SettingsSection(state->preferences(), "pad").write(std::string(SettingsFile::maxBytes, 'x'));
    try {
      await(state->persist());
      QFAIL("written");
    } catch (const ApiFailure& failure) {
      // The refusal is an ApiFailure with code 413, the same one saveDraft() gives when an account
      // has too many drafts, so callers can handle both alike.
      QCOMPARE(failure.code(), 413);
    }
    QCOMPARE(readFile(file()), kept);
    QVERIFY(state->settingsNotice().contains("请删除较大的本机草稿"));
    // Unlike a refused draft, a section written directly stays in memory after the failure. Left
    // there, it would make every later save fail too.
    SettingsSection(state->preferences(), "pad").erase();
    state->dismissSettingsNotice();

    // Drafts of 1.9 MiB each: four fit under the 8 MiB a start reads, the fifth does not.
    const Json draft = Json{{"content", std::string(1900 * 1024, 'x')}};
    // Each content is 1900 * 1024 = 1,945,600 bytes. Four make 7,782,400, under the limit of
    // 8,388,608; a fifth would bring them to 9,728,000.
    for (int i = 0; i < 4; ++i) await(state->saveDraft(QString::number(i), draft));
    try {
      await(state->saveDraft("4", draft));
      QFAIL("written");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 413);
    }
    // The refused draft is out of memory again, which is what lets the setDark() below succeed.
    QCOMPARE(state->drafts().size(), size_t(4));
    QVERIFY(!state->settingsNotice().isEmpty());
    await(state->setDark(true));
    QCOMPARE(readFile(file())["drafts"]["0"].size(), size_t(4));
    state.reset();
    auto next = started();
    QVERIFY(next->dark());
    QCOMPARE(next->drafts().size(), size_t(4));
    QVERIFY(QDir(dir()).entryList({"library.json.unreadable-*"}).isEmpty());
  }

  // A draft has no cap of its own: a body of 1,000,000 Chinese characters (3 MB of UTF-8) saves
  // while the file has room, and the room left for another draft is measured in the file's bytes.
  void longDraftsSaveWhileTheFileHasRoom() {
    auto state = started();
    // This character takes three bytes in UTF-8, so a million of them make 3,000,000 bytes
    // although QString counts a million.
    const std::string body = QString(1000000, QChar(0x5B57)).toStdString();
    await(state->saveDraft("long", Json{{"title", "长篇"}, {"content", body}}));
    QCOMPARE(readFile(file())["drafts"]["0"]["long"]["content"].get<std::string>().size(), body.size());

    const qint64 fileBytes = QFileInfo(file()).size();
    const DraftRoom room = state->draftRoom("next", 0);
    // The room has to be slightly less than the plain difference between limit and file size, but
    // by under 100 bytes. Reporting more would promise space that the save then refuses.
    QVERIFY(room.room < SettingsFile::maxBytes - fileBytes);
    QVERIFY(room.room > SettingsFile::maxBytes - fileBytes - 100);
    QCOMPARE(room.holders.size(), qsizetype(1));
    QCOMPARE(room.holders.first().title, u"长篇"_qs);
    QVERIFY(room.holders.first().bytes > 3000000);
    // The draft's own record does not count against its room, and another account's counts
    // without its title.
    const DraftRoom own = state->draftRoom("long", 0);
    // With its own 3 MB left out, this draft has nearly the whole limit to itself. Counting the
    // old copy would refuse an edit that merely replaces it.
    QVERIFY(own.room > SettingsFile::maxBytes - 1000);
    QVERIFY(own.holders.isEmpty());
    const DraftRoom& other = state->draftRoom("new", 5);
    QVERIFY(other.holders.isEmpty());
    // Account 5 asks while the large draft belongs to account 0: the bytes are counted, because
    // all accounts share one file, but only as a sum.
    QVERIFY(other.otherAccounts > 3000000);
    // Asks for 2 MiB more than there is, so the message has to name the draft that takes up the
    // space.
    QVERIFY(draft_room::shortText(room, room.room + 2 * 1024 * 1024).contains(u"《长篇》"_qs));
    QCOMPARE(draft_room::jsonTextBytes(QStringLiteral("a\"\n字\U0001F600\x01")),
             qint64(QByteArray(Json("a\"\n字\U0001F600\x01").dump().c_str()).size()));
  }

  // A support directory that cannot be made is named as such, not as a network failure.
  void supportDirectoryThatCannotBeMade() {
    // A plain file in the middle of the path makes creating the directory fail for every user,
    // root included, which permission bits would not.
    writeFile(dir() + "/blocked", "a file where the directory should go");
    BrowseCache otherCache;
    AppState state(stateOptions(dir() + "/blocked/support", &otherCache));
    await(state.initialize());
    QVERIFY(!state.loading());
    QVERIFY(state.startupError().startsWith(u"无法创建本机数据目录"_qs));
    QVERIFY(state.startupError().contains(QDir::toNativeSeparators(dir() + "/blocked/support")));
  }

  void flushWritesThePendingSnapshot() {
    auto state = started();
    auto first = state->setDark(true);
    auto second = state->setFont(21);
    // The file is read straight after this call, before either save has been awaited, so flush()
    // has to write before it returns and include both changes.
    state->flush();  // as at quit: no event loop turn needed
    QCOMPARE(readFile(file())["fontSize"], Json(21.0));
    // The saves that flush() overtook must still complete without an error, so their callers are
    // not left waiting.
    await(std::move(first));
    await(std::move(second));
  }

  void homeCategories() {
    writeFile(file(), R"({"homeCategories":{"0":{"enabled":true,"ids":[3,"5",-1,0]}}})");
    auto state = started();
    // Numbers and numeric text are both taken as ids, while -1 and 0 are dropped because an id
    // must be positive.
    QCOMPARE(state->homeCategories(), std::optional<QList<qint64>>(QList<qint64>{3, 5}));
    QCOMPARE(state->homeFilterKey(), QStringLiteral("3,5"));
    // Written straight into the preferences with no save. The getters see it at once, so they read
    // the live settings and keep no copy of their own.
    AccountSection(state->preferences(), "homeCategories").write(0, Json{{"enabled", false}});
    QVERIFY(!state->homeCategories());
    QCOMPARE(state->homeFilterKey(), QStringLiteral("all"));
    await(state->setHomeCategories(QList<qint64>{}));
    QCOMPARE(readFile(file())["homeCategories"]["0"], Json::parse(R"({"enabled":true,"ids":[]})"));
    // An empty choice is not the same as no filter: the list is enabled and holds nothing, so its
    // key is empty rather than "all".
    QCOMPARE(state->homeFilterKey(), QString(""));
    await(state->setHomeCategories(QList<qint64>{9, 2}));
    // The key is sorted, so the same categories picked in another order give the same key.
    QCOMPARE(state->homeFilterKey(), QStringLiteral("2,9"));
  }

  void categoryLayoutOfWrongShape() {
    writeFile(file(), R"({"categoryLayout":"tabs"})");
    auto state = started();
    QVERIFY(!state->categoryTopNavigation());
    await(state->setCategoryLayout(true));
    QVERIFY(state->categoryTopNavigation());
    // The old value was plain text where a map by account belongs. It reads as off, and the first
    // write replaces it with a proper map instead of failing on it.
    QCOMPARE(readFile(file())["categoryLayout"], Json::parse(R"({"0":"tabs"})"));
  }

  void draftsPerAccount() {
    auto state = started();
    Json draft = Json::parse(R"({"title":"草稿","content":"<p>正文</p>"})");
    await(state->saveDraft("new", draft));
    // The third argument names the account. Without it the draft goes to the current one, which is
    // 0 while nobody is signed in.
    await(state->saveDraft("other", draft, 42));
    Json saved = readFile(file());
    QCOMPARE(saved["drafts"]["0"]["new"], draft);
    QCOMPARE(saved["drafts"]["42"]["other"], draft);
    // Two drafts are stored, but drafts() shows only those of the current account.
    QCOMPARE(state->drafts().size(), size_t(1));
    // Removing a key that is not there still rewrites the file.
    QFile::remove(file());
    await(state->saveDraft("missing", std::nullopt));
    QVERIFY(QFile::exists(file()));
    await(state->saveDraft("new", std::nullopt));
    QVERIFY(state->drafts().empty());
  }

  void draftCapRefusesANewDraftKeepingTheOld() {
    auto state = started();
    Json drafts = Json::object();
    for (int i = 0; i < AppState::draftCapPerAccount; ++i) {
      drafts[std::to_string(i)] = Json::object();
    }
    // Filled directly in the preferences to reach the cap without a file write for each draft. The
    // next saveDraft() is then the first call to meet the cap.
    AccountSection(state->preferences(), "drafts").write(0, drafts);
    try {
      await(state->saveDraft("one more", Json::object()));
      QFAIL("accepted");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 413);
    }
    QCOMPARE(state->drafts().size(), size_t(AppState::draftCapPerAccount));
    await(state->saveDraft("0", Json::parse(R"({"title":"改过"})")));  // an existing one still saves
    QCOMPARE(state->drafts()["0"]["title"], Json("改过"));
  }

  void historyMovesToFrontAndIsCapped() {
    auto state = started();
    // One more than the 150 rows kept, so exactly one has to fall off.
    for (int id = 1; id <= 151; ++id) {
      Json post = Json::object();
      post["id"] = id;
      post["title"] = "帖子" + std::to_string(id);
      await(state->addHistory(post));
    }
    Json rows = state->history();
    QCOMPARE(rows.size(), size_t(150));
    QCOMPARE(rows[0]["id"], Json(151));
    QCOMPARE(rows[149]["id"], Json(2));  // the oldest fell off
    // contains() has to come first: operator[] on a non-const object inserts a missing key as
    // null, which would make the null check pass by itself.
    QVERIFY(rows[0].contains("thumb") && rows[0]["thumb"].is_null());
    QVERIFY(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}$")
                .match(QString::fromStdString(rows[0]["read_at"].get<std::string>()))
                .hasMatch());
    Json again = Json::object();
    again["id"] = 50;
    await(state->addHistory(again));
    rows = state->history();
    // Id 50 was already in the list, so its row moves instead of being added and the count stays
    // at 150.
    QCOMPARE(rows[0]["id"], Json(50));
    QCOMPARE(rows.size(), size_t(150));
    Json text = Json::object();
    text["id"] = "51";  // a text id never matches the number
    await(state->addHistory(text));
    QCOMPARE(state->history()[0]["id"], Json("51"));
    QCOMPARE(readFile(file())["history"]["0"].size(), size_t(150));
  }

  // A channel that is there but fails is reported at start-up, while one that is missing
  // altogether, as in the next test, is not an error. Loading ends either way.
  void failingNotificationChannelStillEndsLoading() {
    host->notificationsFail = true;
    auto state = started();
    QVERIFY(!state->loading());
    QVERIFY(state->startupError().startsWith("本机资料暂时无法读取："));
  }

  void missingNotificationChannelIsFine() {
    host->notificationsMissing = true;
    auto state = started();
    QVERIFY(!state->loading());
    QCOMPARE(state->startupError(), QString());
  }

  void vaultFailureAtRestore() {
    host->vaultFails = true;
    auto state = started();
    QVERIFY(!state->loading());
    // The vault's own message follows the general opening, so the user learns that the keychain is
    // the cause.
    QCOMPARE(state->startupError(),
             QStringLiteral("本机资料暂时无法读取：系统钥匙串暂不可用，请确认登录钥匙串已解锁。"));
  }

  void pendingRemovalsGoBeforeRestore() {
    writeFile(file(), R"({"pendingVaultRemovals":["website.cookies","chat.7"]})");
    host->vault.insert(SecureVaultKeys::websiteCookies, R"([{"cookie":"s=1; Path=/"}])");
    host->vault.insert("chat.7", "{}");
    // One removal fails and the other works, which shows that the entries are handled separately
    // and a failure does not hold up the rest.
    host->failingDeletes.insert(SecureVaultKeys::websiteCookies);
    {
      auto state = started();
      // Still cannot remove the cookies: the session is not restored.
      QVERIFY(!state->user());
      QVERIFY(!host->vaultCalls.contains("read website.cookies"));
      QVERIFY(!host->vault.contains("chat.7"));
      // Only the key that could not be removed stays on the list, to be tried again at the next
      // start.
      QCOMPARE(readFile(file())["pendingVaultRemovals"], Json::parse(R"(["website.cookies"])"));
    }
    host->failingDeletes.clear();
    host->vaultCalls.clear();
    // The first state went out of scope with the block above, so this is a real second start that
    // knows the pending removal only from the file.
    auto state = started();
    QVERIFY(!host->vault.contains(SecureVaultKeys::websiteCookies));
    // The order matters: reading before deleting would bring back the session that was meant to be
    // gone.
    QCOMPARE(host->vaultCalls, (QStringList{"delete website.cookies", "read website.cookies"}));
    QCOMPARE(state->startupError(), QString());
    // Once nothing is pending the key is dropped from the file rather than kept as an empty list.
    QVERIFY(!readFile(file()).contains("pendingVaultRemovals"));
  }

  void killedWriterLeavesOldOrNewFile() {
    // The rounds share one directory, so later children also have to start from whatever an
    // earlier kill left behind.
    for (int round = 0; round < 3; ++round) {
      QProcess child;
      // Runs this same program again; main() sees the switch and becomes the writer instead of
      // running tests.
      child.setProgram(QCoreApplication::applicationFilePath());
      child.setArguments({"--persist-child", dir()});
      // Errors of the child show up in the test's own output, while its stdout stays a pipe for
      // the ready line.
      child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      child.start();
      QVERIFY(child.waitForStarted());
      QVERIFY2(child.waitForReadyRead(60000), "writer never got going");
      // Kill it somewhere in the middle of a later write.
      QTest::qWait(20 + QRandomGenerator::global()->bounded(200));
      // The kill gives the child no chance to flush, finish or clean up, so only the way the file
      // is replaced can keep it whole.
      child.kill();
      QVERIFY(child.waitForFinished());
      const Json saved = readFile(file());
      QVERIFY2(saved.is_object(), "the settings file is broken");
      const int seq = saved["seq"].get<int>();
      QVERIFY(seq >= 2);
      const std::string pad = saved["pad"].get<std::string>();
      QCOMPARE(pad.size(), size_t(3 * 1024 * 1024));
      // The number and the letters come from the same snapshot only if every character fits seq. A
      // file mixed from two neighbouring snapshots would hold a foreign letter.
      QVERIFY(pad.find_first_not_of(char('a' + seq % 26)) == std::string::npos);
    }
  }
};

// Written by hand instead of with a QTest macro, because the child switch has to be caught before
// QTest parses the arguments and rejects it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--persist-child")
    return persistChild(QString::fromLocal8Bit(argv[2]));
  AppStateSettingsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_app_state_settings.moc"
