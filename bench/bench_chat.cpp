// A busy chat room: 10,000 live "message" frames taken one by one as the chat page takes them
// (the room's merge, then its bubbles rebuilt and applied to the list model), beside its peer,
// decoding the same frames alone. And the chat page's message list (its ListView of bubbles)
// over 10,000 rows scrolled from top to bottom a screen at a time, counting the live bubbles and
// the memory, beside the same ListView with a bare text delegate.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlContext>

#include "app_window.h"
#include "base/json.h"
#include "core/chat/chat_room.h"
#include "look/desk_scope.h"
#include "pages/chat/chat_page_state.h"
#include "ui/message_list_model.h"
#include "window_main.h"

namespace {

using bench::residentKiB;

constexpr int frames = 10000;
constexpr qint64 me = 1024;
const QString room = QStringLiteral("1");

std::vector<std::string> frameTexts() {
  std::vector<std::string> out;
  const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
  for (int i = 1; i <= frames; ++i) {
    Json message{{"id", i},
                 {"channel", "1"},
                 {"sender", {{"id", 2000 + i % 7}, {"nickname", "墨舍读者"}, {"avatar", ""}}},
                 {"client_id", "0123456789abcdef01234567"},
                 {"text", "今天的新番真好看，第" + std::to_string(i) + "话的伏笔终于回收了"},
                 {"image", nullptr},
                 {"mentions", Json::array()},
                 {"created_at", now}};
    if (i % 10 == 0)
      message["reply_to"] = {
          {"sender", {{"id", me}, {"nickname", "星野"}}}, {"text", "早"}, {"has_image", false}};
    out.push_back(Json{{"type", "message"}, {"channel", "1"}, {"messages", Json::array({message})}}.dump());
  }
  return out;
}

Json sameProfile(const Json& sender) { return sender; }

std::vector<MessageBubble> bubblesOf(const ChatRoom& chat) {
  std::vector<MessageBubble> rows;
  rows.reserve(chat.messages.size());
  for (const auto& [id, message] : chat.messages)
    rows.push_back(chat_page::bubble(id, message, sameProfile, me, room));
  return rows;
}

void BM_ChatRoomLiveFrames(benchmark::State& state) {
  const auto texts = frameTexts();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const qint64 before = residentKiB();
  size_t kept = 0;
  for (auto _ : state) {
    ChatRoom chat;
    MessageListModel model;
    for (const std::string& text : texts) {
      chat.merge(Json::parse(text), room, me, now);
      model.apply(bubblesOf(chat));
    }
    kept = chat.messages.size();
    benchmark::DoNotOptimize(model.count());
  }
  state.counters["kept"] = double(kept);
  state.counters["rss_growth_MiB"] = double(residentKiB() - before) / 1024;
  state.counters["per_frame_us"] = benchmark::Counter(
      double(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The peer: decoding the same 10,000 frames and nothing else.
void BM_DecodeFrames(benchmark::State& state) {
  const auto texts = frameTexts();
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(Json::parse(text));
}

// The chat page's delegate, as the page sets it.
const char* bubbleList = R"(
import QtQuick
import Lyrano.App
ListView {
    id: list
    property DeskScope deskScope: benchScope
    model: benchModel
    spacing: 6
    delegate: MessageBubble {
        required property string key
        required property string avatar
        required nameLine
        required timeText
        required mine
        required mentioned
        required quote
        required imageId
        required text
        required canReply
        required canMention
        width: list.width
        messageKey: key
        author: ({ "avatar": avatar })
    }
}
)";

const char* bareList = R"(
import QtQuick
ListView {
    id: list
    model: benchModel
    spacing: 6
    delegate: Text {
        required text
        width: list.width
        wrapMode: Text.Wrap
    }
}
)";

void scroll(benchmark::State& state, const char* qml) {
  MessageListModel model;
  std::vector<MessageBubble> rows;
  int id = 0;
  for (const std::string& text : frameTexts()) {
    const Json message = Json::parse(text)["messages"][0];
    rows.push_back(chat_page::bubble(++id, message, sameProfile, me, room));
  }
  model.apply(std::move(rows));
  QQmlEngine engine;
  // No one signed in: the bubbles' pictures have no cache to read (there are none to show).
  DeskScope scope(nullptr, {});
  engine.rootContext()->setContextProperty(QStringLiteral("benchModel"), &model);
  engine.rootContext()->setContextProperty(QStringLiteral("benchScope"), &scope);
  QQmlComponent component(&engine);
  // Beside the module's own files, so that its views are found as they find each other.
  component.setData(qml, QUrl(QStringLiteral("qrc:/Lyrano/App/BenchChatList.qml")));
  std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem*>(component.create()));
  if (!list) {
    state.SkipWithError(component.errorString().toUtf8().constData());
    return;
  }
  QQuickWindow window;
  window.resize(1000, 700);
  list->setParentItem(window.contentItem());
  list->setSize(QSizeF(1000, 700));
  window.show();
  bench::frameWhere(&window, [] { return true; });
  auto alive = [&] { return int(list->property("contentItem").value<QQuickItem*>()->childItems().size()); };
  const int atTop = alive();
  const qint64 topKiB = residentKiB();
  int screens = 0;
  int most = 0;
  for (auto _ : state) {
    screens = 0;
    for (double y = 0; y < list->property("contentHeight").toDouble(); y += 700, ++screens) {
      list->setProperty("contentY", y);
      bench::frameWhere(&window, [] { return true; });
      most = std::max(most, alive());
    }
  }
  state.counters["rows"] = double(model.count());
  state.counters["delegates_at_top"] = atTop;
  state.counters["delegates_max"] = most;
  state.counters["screens"] = screens;
  state.counters["rss_top_MiB"] = double(topKiB) / 1024;
  state.counters["rss_end_MiB"] = double(residentKiB()) / 1024;
}

void BM_MessageListScroll(benchmark::State& state) { scroll(state, bubbleList); }
void BM_BareListScroll(benchmark::State& state) { scroll(state, bareList); }

}  // namespace

BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatRoomLiveFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageListScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::windowedMain(argc, argv); }
