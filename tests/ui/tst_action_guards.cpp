// No action QML can call ends the process. Every controller the module offers to QML, found through
// the meta-type registry (so a new page is swept without being named here), is made, given the
// signed-in state and a view item, and driven through every writable property and every invokable
// while its stores fail: the template database held by another connection's BEGIN EXCLUSIVE, the
// settings directory gone from under the settings file, and the site answering 500 or garbage.
// Nothing may escape into the event loop; the templates page shows each of its store failures to
// the user; nothing stored is lost. Also the templates page's retry after a failed start and its
// chat input kept until the message is stored.
#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QMetaType>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtTest>
#include <functional>
#include <optional>

#include "core/ai/ai_transport.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/diagnostics/zone.h"
#include "core/state/app_state.h"
#include "core/submission/source_services.h"
#include "core/templates/dynamic_template.h"
#include "core/templates/template_store.h"
#include "pages/templates/dynamic_templates_page_state.h"
#include "pages/templates/memory_tab_state.h"
#include "pages/templates/template_list_state.h"
#include "test_await.h"
#include "ui/page_feedback.h"
#include "ui/shared_actions.h"
#include "ui_smoke_helper.h"
// The fixture of the templates page tests: a signed-in state, the fake site and service.
#include "unit/templates/templates_site_helper.cpp"

namespace {

// The view every controller is given: an item in a window, with a message host that keeps what it
// was asked to show.
const QByteArray hostView = R"(
import QtQuick
import Lyrano.App
Item {
    width: 1280
    height: 820
    Item {
        objectName: "messageHost"
        property var shown: []
        function show(text) { shown = shown.concat([String(text)]) }
    }
}
)";

// A second connection holding the database's write lock for as long as it lives, as another
// program (or a stuck copy of the client) would.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const QString& path) {
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* error = nullptr;
    ok = sqlite3_exec(db, "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, &error) ==
         SQLITE_OK;
    sqlite3_free(error);
  }
  ~ExclusiveLock() {
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  bool ok = false;

 private:
  sqlite3* db = nullptr;
};

// Lets the steps an action started run on (replies of the loopback fakes, queued calls).
void drain(int ms = 150) {
  QDeadlineTimer until(ms);
  while (!until.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool qtClass(const QMetaObject* meta) {
  const char* name = meta->className();
  return name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z';
}

// The first method index that is the project's own (past QObject, QQuickItem, the list models).
int ownMethods(const QMetaObject* meta) {
  const QMetaObject* base = meta;
  while (base && !qtClass(base)) base = base->superClass();
  return base ? base->methodCount() : 0;
}
int ownProperties(const QMetaObject* meta) {
  const QMetaObject* base = meta;
  while (base && !qtClass(base)) base = base->superClass();
  return base ? base->propertyCount() : 0;
}

// The controllers QML can make: every element the module exports, as its generated type
// description lists them (so a new page is swept without being named here), less singletons and
// uncreatable bases.
QStringList controllers() {
  QStringList found;
  for (const QString& root : qEnvironmentVariable("QML_IMPORT_PATH").split(u':', Qt::SkipEmptyParts)) {
    QFile types(root + QStringLiteral("/Lyrano/App/App.qmltypes"));
    if (!types.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(types.readAll());
    static const QRegularExpression component(QStringLiteral("\\n    Component \\{"));
    static const QRegularExpression exported(QStringLiteral("exports: \\[\"Lyrano\\.App/(\\w+) "));
    for (const QString& block : text.split(component)) {
      const QRegularExpressionMatch name = exported.match(block);
      if (!name.hasMatch()) continue;
      // Only the component's own lines, not those of its properties and methods.
      const QString head = block.left(block.indexOf(QStringLiteral("\n        Property {")));
      if (head.contains(QStringLiteral("isCreatable: false")) ||
          head.contains(QStringLiteral("isSingleton: true")))
        continue;
      if (!found.contains(name.captured(1))) found.append(name.captured(1));
    }
    break;
  }
  return found;
}

// The objects a parameter or property of these types is given.
struct Fixtures {
  AppState* state = nullptr;
  QQuickItem* view = nullptr;
  TemplatesPage* templates = nullptr;
  QString file;  // a local file, for addresses of chosen files
};

// A value QML could pass for `type`; invalid when the sweep has none to offer.
QVariant sample(QMetaType type, const Fixtures& with) {
  switch (type.id()) {
    case QMetaType::QString:
      return QStringLiteral("1");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return QVariant(type);  // 0: the first row, no size
    case QMetaType::Bool:
      return true;
    case QMetaType::QVariant:
      return 1;
    case QMetaType::QVariantList:
      return QVariantList{1};
    case QMetaType::QVariantMap:
      return QVariantMap{{"id", 1}};
    case QMetaType::QStringList:
      return QStringList{QStringLiteral("1")};
    case QMetaType::QUrl:
      return QUrl::fromLocalFile(with.file);
    case QMetaType::QByteArray:
      return QByteArray("1");
    default:
      break;
  }
  if (type == QMetaType::fromType<QJSValue>()) return QVariant(type);
  if (type == QMetaType::fromType<QQuickItem*>()) return QVariant::fromValue(with.view);
  if (type == QMetaType::fromType<AppState*>()) return QVariant::fromValue(with.state);
  if (type == QMetaType::fromType<TemplatesPage*>()) return QVariant::fromValue(with.templates);
  if (type.flags() & QMetaType::PointerToQObject) return QVariant(type);  // null, as QML may pass
  return {};
}

// Calls `method` of `object` with sample arguments; the text of what escaped it, else empty.
// `skipped` is set when a parameter has no sample.
QString invoke(QObject* object, const QMetaMethod& method, const Fixtures& with, bool& skipped) {
  QVariant args[10];
  QGenericArgument passed[10];
  for (int i = 0; i < method.parameterCount() && i < 10; ++i) {
    const QMetaType type = method.parameterMetaType(i);
    args[i] = sample(type, with);
    if (!args[i].isValid()) {
      skipped = true;
      return {};
    }
    // A QVariant parameter is the variant itself, any other the value inside it.
    passed[i] =
        QGenericArgument(type.name(), type.id() == QMetaType::QVariant ? static_cast<const void*>(&args[i])
                                                                       : args[i].constData());
  }
  const QMetaType returns = method.returnMetaType();
  QVariant result;
  QGenericReturnArgument returned;
  if (returns.id() == QMetaType::QVariant) {
    returned = QGenericReturnArgument(returns.name(), &result);
  } else if (returns.isValid() && returns.id() != QMetaType::Void) {
    result = QVariant(returns);
    returned = QGenericReturnArgument(returns.name(), result.data());
  }
  try {
    method.invoke(object, Qt::DirectConnection, returned, passed[0], passed[1], passed[2], passed[3],
                  passed[4], passed[5], passed[6], passed[7], passed[8], passed[9]);
    drain(30);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("unknown");
  }
  return {};
}

// Methods that end the object's life go last, so that the others meet it alive.
bool ending(const QByteArray& name) {
  return name == "close" || name == "logout" || name == "signOut" || name == "stop" || name == "dispose";
}

}  // namespace

class ActionGuardsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TemplatesSite> fake;
  std::unique_ptr<UiSmoke> smoke;
  QStringList messages;

  QQuickItem* view() const { return qobject_cast<QQuickItem*>(smoke->root()); }
  QStringList shown() const {
    QObject* host = smoke->root()->findChild<QObject*>(QStringLiteral("messageHost"));
    return host ? host->property("shown").toStringList() : QStringList();
  }

  // A templates page over the signed-in user's database, open and with one task.
  std::unique_ptr<DynamicTemplatesPageState> openTemplates() {
    auto page = std::make_unique<DynamicTemplatesPageState>();
    TemplatePrompts prompts;
    prompts.choose = [](QString, QVariantList) -> QCoro::Task<int> { co_return 0; };
    prompts.input = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("1"); };
    prompts.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    prompts.message = [this](QString text) { messages.append(text); };
    prompts.dialog = [](QString, QVariantMap) -> QCoro::Task<bool> { co_return false; };
    prompts.pickFile = []() -> QCoro::Task<QString> { co_return QString(); };
    page->setPrompts(prompts);
    page->setTransportFactory([](QObject* parent) {
      auto* transport = new AiTransport(parent);
      transport->setLookup([](QString) -> QCoro::Task<QList<QHostAddress>> { co_return {}; });
      return transport;
    });
    page->setAppState(fake->state.get());
    page->setContext(view());
    test::await(page->initialize());
    return page;
  }

  QString databasePath() const {
    return DynamicTemplateStore::databasePath(TemplatesSite::me, fake->state->supportDirectory());
  }

  // What the database holds, as a user would miss it.
  QString stored(DynamicTemplateStore& store) {
    QStringList lines;
    for (const DynamicTemplate& each : store.templates()) lines.append(each.id() + u' ' + each.name());
    for (const Json& task : store.tasks()) {
      const QString id = api::text(api::member(task, "id"));
      lines.append(store.exportTask(id));
    }
    return lines.join(u'\n');
  }

 private Q_SLOTS:
  void initTestCase() {
    source_services::install();
    shared::showUncaughtFailures();  // as the app does: escaped steps reach the window's host
  }
  void cleanupTestCase() { zone::setFallback({}); }
  void init() {
    fake = std::make_unique<TemplatesSite>();
    fake->signIn();
    smoke = std::make_unique<UiSmoke>(UiSmoke::OnWarning::Record);
    QVERIFY(smoke->loadInline(hostView));
    messages.clear();
  }
  void cleanup() {
    smoke.reset();
    fake.reset();
  }

  // The templates page's store paths: its writes with the database locked by another connection,
  // its reads with the store gone from under them. Each failure is shown, in Chinese, and what was
  // typed stays in its field.
  void templatesPageShowsEveryStoreFailure() {
    auto page = openTemplates();
    QVERIFY(page->ready());
    TemplateListState list;
    list.setPage(page.get());
    MemoryTabState memories;
    memories.setPage(page.get());
    QVERIFY(list.templates()->count() > 0);
    const QString templateId = api::text(api::member(list.templates()->records().front(), "id"));
    list.startTask(templateId);
    QVERIFY(page->hasTask());
    const QString taskId = page->taskId();
    using Path = std::pair<const char*, std::function<void()>>;
    auto drive = [&](const QList<Path>& paths) {
      for (const auto& [name, action] : paths) {
        messages.clear();
        try {
          action();
        } catch (...) {
          QFAIL(qPrintable(QStringLiteral("%1: the failure escaped").arg(QString::fromUtf8(name))));
        }
        QTRY_VERIFY2(!messages.isEmpty(), name);
        QVERIFY2(messages.last().startsWith(QStringLiteral("模板库")), qPrintable(messages.last()));
        QTRY_VERIFY(!page->busy());
      }
    };

    std::optional<ExclusiveLock> lock(std::in_place, databasePath());
    QVERIFY(lock->ok);
    drive({
        {"这是自购作品", [&] { page->setPurchased(true); }},
        {"remove a source", [&] { page->removeSource(QStringLiteral("https://example.com/a")); }},
        {"remove a download", [&] { page->removeDownload(QStringLiteral("https://example.com/d")); }},
        {"choose a status", [&] { page->setDesiredStatus(QStringLiteral("pending")); }},
        {"choose categories", [&] { page->setCategories({3}); }},
        {"start a task from a row", [&] { list.startTask(templateId); }},
        {"send a chat message",
         [&] {
           page->setMessageInput(QStringLiteral("补充说明"));
           page->startSend();
         }},
    });
    // The chat step keeps what was typed while it cannot be stored.
    QCOMPARE(page->messageInput(), QStringLiteral("补充说明"));
    lock.reset();

    memories.submit(QString());
    QVERIFY(memories.results()->count() > 0);
    const QString memoryId = api::text(api::member(memories.results()->records().front(), "id"));
    page->templateStore()->close();
    drive({
        {"open a task", [&] { list.openTask(taskId); }},
        {"edit a template", [&] { list.edit(templateId); }},
        {"the 记忆 tab", [&] { page->setTab(DynamicTemplatesPageState::Memory); }},
        {"search the memories", [&] { memories.submit(QStringLiteral("游戏")); }},
        {"open a memory", [&] { memories.open(memoryId); }},
    });
  }

  // With the lock gone, what was stored before is all still there, and the typed text is stored on
  // the next try and only then leaves the field.
  void nothingStoredIsLost() {
    auto page = openTemplates();
    TemplateListState list;
    list.setPage(page.get());
    const QString templateId = api::text(api::member(list.templates()->records().front(), "id"));
    list.startTask(templateId);
    const QString before = stored(*page->templateStore());
    {
      ExclusiveLock lock(databasePath());
      QVERIFY(lock.ok);
      page->setPurchased(true);
      page->setMessageInput(QStringLiteral("补充说明"));
      page->startSend();
      QTRY_VERIFY(!page->busy());
      QCOMPARE(page->messageInput(), QStringLiteral("补充说明"));
    }
    QCOMPARE(stored(*page->templateStore()), before);
    page->startSend();
    QTRY_VERIFY(page->messageInput().isEmpty());
    QTRY_VERIFY(!page->busy());
    bool found = false;
    for (const Json& row : page->templateStore()->messages(page->taskId()))
      found = found || api::text(api::member(row, "content")) == QStringLiteral("补充说明");
    QVERIFY(found);
  }

  // "重试" after a start that failed runs the start again.
  void retryRunsTheStartAgain() {
    test::await(DynamicTemplateStore::open(TemplatesSite::me, fake->state->supportDirectory()))->close();
    DynamicTemplatesPageState page;
    page.setAppState(fake->state.get());
    page.setContext(view());
    std::optional<ExclusiveLock> lock(std::in_place, databasePath());
    QVERIFY(lock->ok);
    page.start();
    QTRY_VERIFY_WITH_TIMEOUT(!page.banner().isEmpty(), 20000);
    QVERIFY(!page.ready());
    lock.reset();
    page.start();
    QTRY_VERIFY_WITH_TIMEOUT(page.ready(), 20000);
    QCOMPARE(page.banner(), QString());
  }

  // Every controller, every writable property and invokable, against the failing stores.
  void everyControllerSurvivesFailingStores() {
    auto templates = openTemplates();
    QVERIFY(templates->ready());
    const QString support = fake->state->supportDirectory();
    const QString settingsFile = support + QStringLiteral("/library.json");
    test::await(fake->state->persist());  // the settings as they stand, on disk
    QFile settings(settingsFile);
    const QByteArray settingsBefore = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
    settings.close();
    const QString templatesBefore = stored(*templates->templateStore());

    // The site answers 500 to half of the paths and garbage to the rest.
    int answered = 0;
    fake->site->onMatch([](const RecordedRequest&) { return true; },
                        [&answered](const RecordedRequest&) {
                          return (answered++ % 2) ? FakeReply::text("<html>upstream", 500)
                                                  : FakeReply::text("{\"code\":0,\"data\":[1,", 200);
                        });
    fake->service->onMatch([](const RecordedRequest&) { return true; },
                           [](const RecordedRequest&) { return FakeReply::text("not json", 500); });
    std::optional<ExclusiveLock> lock(std::in_place, databasePath());
    QVERIFY(lock->ok);
    // The settings directory goes away under the file: no write can land (not even as root).
    const QString moved = support + QStringLiteral(".moved");
    QVERIFY(QDir().rename(support, moved));
    QFile blocker(support);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QTemporaryDir files;
    Fixtures with{fake->state.get(), view(), templates.get(), files.filePath(QStringLiteral("chosen.png"))};
    QStringList escaped;
    QStringList swept;
    QStringList notMade;
    for (const QString& name : controllers()) {
      QQmlComponent component(&smoke->engine());
      component.setData(("import QtQuick\nimport Lyrano.App\n" + name + " {}").toUtf8(),
                        QUrl(QStringLiteral("qrc:/sweep/") + name + QStringLiteral(".qml")));
      QObject* object = component.create();
      if (!object) {
        notMade.append(name);
        continue;
      }
      QPointer<QObject> alive(object);
      const QMetaObject* meta = object->metaObject();
      // Items are swept for their actions, not drawn: their drawing with nonsense sizes is the
      // smoke tests' concern.
      swept.append(name);
      auto guarded = [&](const QString& what, const std::function<void()>& step) {
        try {
          step();
          drain(20);
        } catch (const std::exception& error) {
          escaped.append(name + u'.' + what + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        } catch (...) {
          escaped.append(name + u'.' + what);
        }
      };
      // Properties first (the state, the view, the page they belong to), then the rest.
      for (int i = ownProperties(meta); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isWritable()) continue;
        const QVariant value = sample(property.metaType(), with);
        if (!value.isValid() || !alive) continue;
        guarded(QString::fromLatin1(property.name()), [&] { property.write(alive, value); });
      }
      QList<QMetaMethod> methods;
      for (int i = ownMethods(meta); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.access() != QMetaMethod::Public) continue;
        if (method.methodType() != QMetaMethod::Method && method.methodType() != QMetaMethod::Slot) continue;
        methods.append(method);
      }
      std::stable_sort(methods.begin(), methods.end(), [](const QMetaMethod& a, const QMetaMethod& b) {
        return !ending(a.name()) && ending(b.name());
      });
      for (const QMetaMethod& method : std::as_const(methods)) {
        if (!alive) break;
        bool skipped = false;
        const QString failure = invoke(alive, method, with, skipped);
        if (!failure.isEmpty())
          escaped.append(name + u'.' + QString::fromLatin1(method.methodSignature()) + ": " + failure);
      }
      drain();
      if (alive) delete alive.data();
      drain(20);
    }
    qInfo().noquote() << "swept" << swept.size() << "controllers;"
                      << "not made without their view:" << notMade;
    QVERIFY2(swept.size() > 40, qPrintable(swept.join(u' ')));
    QVERIFY2(swept.contains(QStringLiteral("DynamicTemplatesPageState")),
             qPrintable(QStringLiteral("not made: ") + notMade.join(u' ')));
    QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(u'\n')));
    // The user was told (the templates page's store failures at least).
    QVERIFY(!messages.isEmpty() || !shown().isEmpty());

    // Nothing stored was lost.
    QFile::remove(support);
    QVERIFY(QDir().rename(moved, support));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), settingsBefore);
    lock.reset();
    templates.reset();
    auto reopened = test::await(DynamicTemplateStore::open(TemplatesSite::me, support));
    QCOMPARE(stored(*reopened), templatesBefore);
    reopened->close();
  }
};

QTEST_MAIN(ActionGuardsTest)
#include "tst_action_guards.moc"
