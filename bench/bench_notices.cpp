// One poll cycle of the notice engine on the event loop when nothing is new: 1,000 notices the
// engine knows from the cycle before come back from the loopback site and service (a page of 30
// replies, a page of 30 likes, 940 private conversations without unread messages), the two chat
// rooms have nothing after their cursors, the read set is full (512 keys, synced) and the engine
// keeps its 60 newest notices. Peer, in the same run: the same seven requests through the same
// site and service clients, their answers decoded and dropped. Both sides include the loopback
// fakes making their answers in the same process.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "app_window.h"
#include "core/notices/in_app_notices.h"
#include "core/notices/notice_read_sync.h"
#include "fake_service_checkin.h"
#include "fake_service_follows.h"
#include "fake_service_notices.h"
#include "fake_site_account.h"

namespace {

using bench::run;

constexpr int kPage = 30;
constexpr int kConversations = 1000 - 2 * kPage;

Json siteRow(int id, const char* action) {
  return Json{{"id", id},
              {"action", action},
              {"read_at", nullptr},
              {"subject_type", "post"},
              {"subject", {{"id", 42}, {"title", "雪夜"}}},
              {"user", {{"id", 30}, {"nickname", "阿澈"}}},
              {"causer", {{"content", "<p>写得真好</p>"}}}};
}

Json chatMessage(qint64 id, bool mention) {
  Json mentions = Json::array();
  if (mention) mentions.push_back(Json{{"id", 1024}});
  return Json{
      {"id", id}, {"sender", {{"id", 9}, {"nickname", "小白"}}}, {"text", "你好"}, {"mentions", mentions}};
}

struct Site : bench::SignedIn {
  FakeSiteAccount account{site};
  FakeFollowService follows{service};
  FakeNoticeService notices{service};
  Json profile{{"id", 1024}, {"name", "hoshino"}, {"nickname", "星野"}, {"avatar", ""}, {"is_signed", 0}};
  FakeCheckinService checkin{service, site, profile};

  Site() {
    account.profile = profile;
    for (int id = 1; id <= kPage; ++id) {
      account.notifications << siteRow(id, "reply");
      account.notifications << siteRow(10000 + id, "vote");
    }
    for (int peer = 1; peer <= kConversations; ++peer)
      notices.conversations << Json{
          {"peer", {{"id", 5000 + peer}, {"nickname", "读者"}}},
          {"last_message", {{"id", 100 + peer}, {"text", "晚安"}, {"sender_id", 5000 + peer}}},
          {"read_through", 100 + peer},
          {"unread", 0}};
    for (const char* room : {"1", "2"})
      for (int id = 1; id <= kPage; ++id) notices.rooms[room] << chatMessage(id, false);
    signIn();
    run(state->enableIdentity());
    if (!state->verified()) qFatal("bench: the identity was not made");

    InAppNotices& engine = state->notices();
    // The first cycle records where every source stands; 60 mentions fill the kept notices.
    run(engine.refresh());
    for (int id = 1; id <= InAppNotices::keptCap; ++id) engine.acceptChat(chatMessage(kPage + id, true), "1");
    notices.rooms["1"].clear();
    for (int id = 1; id <= kPage + InAppNotices::keptCap; ++id)
      notices.rooms["1"] << chatMessage(id, id > kPage);
    // A full read set, already on the service.
    QStringList read;
    for (int id = 1; id <= notice_read_sync::listCap; ++id) read << QStringLiteral("dm:%1").arg(id);
    engine.readSync().confirm(read, false);
    run(engine.readSync().sync());
    run(engine.refresh());
    if (engine.items().size() != InAppNotices::keptCap || !engine.failedSources().isEmpty())
      qFatal("bench: the engine is not in its steady state");
  }
};

Site& site() {
  static Site one;
  return one;
}

void BM_PollCycle1000Known(benchmark::State& state) {
  Site& demo = site();
  InAppNotices& engine = demo.state->notices();
  const qsizetype before = demo.site.requests().size() + demo.service.requests().size();
  for (auto _ : state) run(engine.refresh());
  state.counters["requests_per_cycle"] =
      double(demo.site.requests().size() + demo.service.requests().size() - before) /
      double(state.iterations());
  state.counters["kept"] = double(engine.items().size());
  if (!engine.failedSources().isEmpty()) state.SkipWithError("a source failed");
}

// The requests of a cycle, alone.
QCoro::Task<> fetches(AppState* app) {
  for (const char* action : {"reply", "vote"}) {
    Json params{
        {"action", action},  {"page", 1},           {"per_page", kPage},   {"include", "user,causer,subject"},
        {"with[0]", "user"}, {"with[1]", "causer"}, {"with[2]", "subject"}};
    const Json page = co_await app->get(QStringLiteral("user/notification"), std::move(params));
    benchmark::DoNotOptimize(page.size());
  }
  for (const char* path : {"/dm/v1/notice-reads", "/checkin/v1/events", "/dm/v1/conversations"}) {
    const Json answer = co_await app->social(QString::fromLatin1(path));
    benchmark::DoNotOptimize(answer.size());
  }
  for (const char* room : {"1", "2"}) {
    const QString path = QStringLiteral("/v1/channels/%1/messages?limit=30&after=%2")
                             .arg(QString::fromLatin1(room))
                             .arg(room == QByteArrayView("1") ? kPage + InAppNotices::keptCap : kPage);
    const Json messages = co_await app->social(path);
    benchmark::DoNotOptimize(messages.size());
  }
}

void BM_PollCycleFetchesAlone(benchmark::State& state) {
  Site& demo = site();
  for (auto _ : state) run(fetches(demo.state.get()));
}

}  // namespace

BENCHMARK(BM_PollCycleFetchesAlone)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PollCycle1000Known)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
