// "--self-check": proves on a real machine that the native pieces work — the code-push engine,
// the notification channel, SQLite with FTS5, the keychain-backed vault, the application data
// directory and the service — and prints one JSON line.
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <stdexcept>

#include "base/json.h"
#include "core/diagnostics/self_check.h"
#include "core/net/api.h"
#include "core/net/host_link.h"
#include "core/net/service_api.h"
#include "core/state/secure_vault.h"
#include "core/updates/patch_updates.h"

namespace diagnostics {
namespace {

// A failure of one of the check's own steps; its message is the failure line's description.
class SelfCheckFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The notification channel's "status"; a host without the channel counts as unsupported.
QCoro::Task<bool> notificationsSupported() {
  // Only a missing handler means "unsupported"; another error passes through and fails the whole
  // check.
  try {
    const QVariant status =
        co_await host_link::channel(host_link::notifications).invoke(QStringLiteral("status"));
    co_return status.toMap().value(QStringLiteral("supported")).toBool();
  } catch (const engine::MissingHandler&) {
    co_return false;
  }
}

// Works on a database in memory, so it leaves nothing on disk. It builds a trigram index, stores
// one text and searches for a part of it; exactly one row must come back. The verdict waits until
// the database is closed.
void probeSqlite() {
  sqlite3* db = nullptr;
  int rows = 0;
  bool ok = sqlite3_open(":memory:", &db) == SQLITE_OK &&
            sqlite3_exec(db, "CREATE VIRTUAL TABLE template_probe USING fts5(content, tokenize='trigram')",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  auto run = [&](const char* sql, const char* value, bool select) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(statement, 1, value, -1, SQLITE_TRANSIENT);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
      if (select) ++rows;
    // Every prepared statement must be finalized before sqlite3_close(), which otherwise answers
    // SQLITE_BUSY and leaves the database open.
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
  };
  ok = ok && run("INSERT INTO template_probe(content) VALUES(?)", "模板检索 RJ123456", false) &&
       run("SELECT content FROM template_probe WHERE template_probe MATCH ?", "RJ123456", true);
  sqlite3_close(db);
  if (!ok || rows != 1) throw SelfCheckFailure("Template SQLite FTS5 is unavailable");
}

// Makes the directory but only names the file. The nonce in the name keeps the probe apart from
// other files there.
QString probeDirectory() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (!QDir().mkpath(dir)) throw SelfCheckFailure("Application directory unavailable");
  const QString path =
      QDir(dir).filePath(QStringLiteral("selfcheck-") + api::nonce() + QStringLiteral(".tmp"));
  return path;
}

void roundTripFile(const QString& path) {
  QFile out(path);
  // 17 is the length of the probe text in bytes, so a short write fails too.
  if (!out.open(QIODevice::WriteOnly) || out.write("lyrano-diagnostic") != 17) {
    throw SelfCheckFailure("Application directory unavailable");
  }
  // Closing flushes QFile's buffer; without it the read below could find an incomplete file.
  out.close();
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly) || in.readAll() != "lyrano-diagnostic")
    throw SelfCheckFailure("Application directory unavailable");
  in.close();
  QFile::remove(path);
}

}  // namespace

QCoro::Task<> runSelfCheck(bool downloadPatch, bool offline) {
  const SecureVault vault;
  const QString probeKey = SecureVaultKeys::selfCheckProbe();
  // The nonce keeps a value left by an earlier run from matching, and the characters outside ASCII
  // show an encoding error in the round trip.
  const QString probeValue = QStringLiteral("岚帆 · ") + api::nonce() + QStringLiteral(" ✦");
  ServiceApi service;
  QString probeFile;
  // The failure is kept as text because co_await is not allowed inside a catch handler, and
  // removing the vault entry needs one. The flags and names the clean-up uses are declared out
  // here for the same reason.
  QString failure;
  bool vaultTouched = false;
  try {
    if (downloadPatch) {
      PatchUpdates patches;
      co_await patches.check(true);
      const QString status = patches.status();
      patches.dispose();
      // The outcome is recognised by words in the status text, "重试" (retry) and "未就绪" (not ready),
      // so rewording those messages changes this check.
      if (status.contains(QStringLiteral("重试")) || status.contains(QStringLiteral("未就绪")))
        throw SelfCheckFailure("Patch check failed");
    }

    auto engine = engine_patches::makeEngine();
    const bool patchEngine = engine->available();
    const bool notifications = co_await notificationsSupported();
    if (!patchEngine) throw SelfCheckFailure("Required patch engine is unavailable");

    probeSqlite();

    // Set before the write, so that a write that fails halfway is cleaned up as well.
    vaultTouched = true;
    co_await vault.write(probeKey, probeValue);
    const std::optional<QString> back = co_await vault.read(probeKey);
    if (back != probeValue) throw SelfCheckFailure("Secure storage round trip failed");
    co_await vault.remove(probeKey);
    vaultTouched = false;

    // Stored before the file is created, so the clean-up knows the path if the round trip throws.
    probeFile = probeDirectory();
    roundTripFile(probeFile);

    if (!offline) {
      const Json health = co_await service.request(QStringLiteral("/health"));
      // A missing key gives a null value, which is_number() refuses; so is a number sent as a
      // string. A reply that is not an object makes value() throw, and that too ends as a failure.
      if (api::number(health.value("protocol", Json())) != 3 ||
          api::number(health.value("channel_count", Json())) != 2 ||
          !health.value("protocol", Json()).is_number() || !health.value("channel_count", Json()).is_number())
        throw SelfCheckFailure("Unexpected service protocol");
    }

    // Reached only when each step above held, so the "pass" entries can be constants.
    Json line = Json::object();
    line["code_push_engine"] = "available";
    line["code_push_initialized"] = true;
    line["patch_probe"] = 0;
    line["current_patch"] = engine->currentPatch().value_or(0);
    line["next_patch"] = engine->nextPatch().value_or(0);
    line["system_notifications_native"] = notifications;
    line["macos_native_engine"] = "pass";
    line["keychain_round_trip"] = "pass";
    line["secure_storage"] = "pass";
    line["app_data_directory"] = "pass";
    line["dynamic_templates_sqlite_fts5"] = "pass";
    line["public_health"] = offline ? "skipped_offline" : "pass";
    line["protocol"] = 3;
    line["website_password_used"] = false;
    line["messages_sent"] = 0;
    service.close();
    self_check::pass(QByteArray::fromStdString(line.dump()));
    co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  // Clean up what the check made, ignoring failures of the clean-up itself, before the process ends.
  service.close();
  // On a late failure the file may be gone already; remove() then just returns false.
  if (!probeFile.isEmpty()) QFile::remove(probeFile);
  if (vaultTouched) {
    try {
      co_await vault.remove(probeKey);
    } catch (...) {
    }
  }
  self_check::fail(QStringLiteral("Lyrano native self-check failed: ") + failure, 2);
}

}  // namespace diagnostics
