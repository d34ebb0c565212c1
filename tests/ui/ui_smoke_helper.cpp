/*
 * Runs a QML view in an engine of its own and turns what goes wrong on the way into test failures.
 * The engine's warnings signal, the process-wide message handler, failed creation and the audit of
 * texts all feed record(), which keeps the list and decides whether to fail at once. load() and
 * loadInline() differ in how they fill the component; both then hand it to create(), which makes
 * the object, gives an Item root a window and waits for a frame. Success is read off that list, so
 * one early warning makes later loads report false too.
 */
#include "ui_smoke_helper.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QSet>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QtTest>

#include "look/theme.h"

namespace {
// Qt's message handler is a plain function pointer with no user data, so handleMessage() finds its
// loader here. This is why two loaders must not live at the same time.
UiSmoke* active = nullptr;  // the loader whose message handler is installed

// The prefix also takes in subcategories such as "qt.qml.binding". A message without a category
// counts as foreign.
bool qmlCategory(const char* category) {
  if (!category) return false;
  const QByteArray name(category);
  return name == "qml" || name == "js" || name.startsWith("qt.qml");
}
}  // namespace

UiSmoke::UiSmoke(OnWarning onWarning, QSize size)
    : onWarning(onWarning), size(size), qml(std::make_unique<QQmlEngine>()) {
  Q_ASSERT(!active);
  active = this;
  previous = qInstallMessageHandler(&UiSmoke::handleMessage);
  // The engine's own warnings arrive through the signal; printing them as well would count twice.
  qml->setOutputWarningsToStandardError(false);
  // The faces the entry sets for the client, so that pictures show what users see.
  QGuiApplication::setFont(Theme::applicationFont());
  // The engine is both sender and context, so the connection ends with it and the lambda cannot
  // run on a destroyed loader.
  QObject::connect(qml.get(), &QQmlEngine::warnings, qml.get(), [this](const QList<QQmlError>& errors) {
    for (const QQmlError& error : errors) record(error.toString(), true);
  });
  // Lyrano.App lives in libApp.so's resources; QML_IMPORT_PATH (the build's qml directory) is read
  // by the engine itself.
  qml->addImportPath(QStringLiteral("qrc:/"));
  // Owned by the engine, which deletes it in the destructor's qml.reset().
  context = new QQmlContext(qml->rootContext(), qml.get());
}

// View objects go before the engine that runs them, and the message handler is restored last, so
// warnings logged during teardown still count. A Window root is both `view` and `object`;
// `ownsWindow` is false for it, so it is deleted once.
UiSmoke::~UiSmoke() {
  if (ownsWindow) delete view.data();
  delete object.data();
  qml.reset();
  qInstallMessageHandler(previous);
  active = nullptr;
  // Warnings from other threads could not fail the test where they happened.
  if (onWarning == OnWarning::Fail) {
    // Entries past `reported` have not failed the test yet. With three entries and `reported` at
    // 2, only the third is named here.
    const QStringList late = seen.mid(reported);
    if (!late.isEmpty()) QTest::qFail(qPrintable("QML warning: " + late.join('\n')), __FILE__, __LINE__);
  }
}

void UiSmoke::setContextObject(const QString& name, QObject* value) {
  context->setContextProperty(name, value);
}

// Forwarding to the previous handler happens for messages of every type and category, so the test
// log stays complete.
void UiSmoke::handleMessage(QtMsgType type, const QMessageLogContext& where, const QString& message) {
  UiSmoke* self = active;
  if (self && type != QtDebugMsg && type != QtInfoMsg && qmlCategory(where.category)) {
    self->record(message, QThread::currentThread() == qApp->thread());
  }
  if (self && self->previous) self->previous(type, where, message);
}

// A failure names everything not yet reported: two warnings from a loader thread wait in `seen`,
// and a third from the main thread fails the test with all three and moves `reported` to 3. The
// lock is released before qFail, so nothing it sets off can meet the mutex held.
void UiSmoke::record(const QString& text, bool fromMainThread) {
  QString failure;
  {
    QMutexLocker lock(&mutex);
    seen.append(text);
    if (onWarning == OnWarning::Fail && fromMainThread) {
      failure = seen.mid(reported).join('\n');
      reported = seen.size();
    }
  }
  if (!failure.isEmpty()) {
    // Printed here, since the engine's own printing is off.
    QTest::qFail(qPrintable("QML warning: " + failure), __FILE__, __LINE__);
  }
}

QStringList UiSmoke::warnings() const {
  QMutexLocker lock(&mutex);
  return seen;
}

// A component still loading after 10 seconds goes to create() all the same, which gets no object
// from it and reports the failure.
bool UiSmoke::load(const QUrl& url, const QVariantMap& initialProperties) {
  QQmlComponent component(qml.get(), url, QQmlComponent::PreferSynchronous);
  QDeadlineTimer deadline(10000);
  while (component.isLoading() && !deadline.hasExpired()) QTest::qWait(10);
  return create(component, initialProperties);
}

bool UiSmoke::loadInline(const QByteArray& source, const QVariantMap& initialProperties) {
  QQmlComponent component(qml.get());
  // The file need not exist; its URL gives relative imports in the inline source a directory to
  // resolve against.
  component.setData(source, QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/Inline.qml")));
  return create(component, initialProperties);
}

bool UiSmoke::create(QQmlComponent& component, const QVariantMap& initialProperties) {
  if (component.isError()) {
    for (const QQmlError& error : component.errors()) record(error.toString(), true);
    return false;
  }
  // Created in steps so that a view refused after creation (a required property left unset) is
  // still ours to delete; createWithInitialProperties leaks it then.
  QObject* created = component.beginCreate(context);
  // Initial properties have to be set between the two creation steps: required ones are then
  // satisfied, and Component.onCompleted already sees the values.
  if (created) {
    component.setInitialProperties(created, initialProperties);
    component.completeCreate();
  }
  if (!created || component.isError()) {
    for (const QQmlError& error : component.errors()) record(error.toString(), true);
    // A creation that fails without any message would otherwise leave the list empty and pass
    // unnoticed.
    if (warnings().isEmpty()) record(QStringLiteral("%1: not created").arg(component.url().toString()), true);
    delete created;
    return false;
  }
  object = created;
  if (auto* window = qobject_cast<QQuickWindow*>(object)) {
    view = window;
  } else if (auto* item = qobject_cast<QQuickItem*>(object)) {
    // setParentItem sets the visual parent only and does not hand over ownership, so the
    // destructor deletes window and item separately. An item that brings a width or a height keeps
    // its own size.
    view = new QQuickWindow;
    ownsWindow = true;
    view->resize(size);
    item->setParentItem(view->contentItem());
    if (item->width() <= 0 && item->height() <= 0) item->setSize(size);
  }
  if (view) {
    // The spy exists before show(), so a first frame drawn while waiting for exposure is not
    // missed.
    QSignalSpy swapped(view.data(), &QQuickWindow::frameSwapped);
    view->show();
    if (!QTest::qWaitForWindowExposed(view)) record(QStringLiteral("window never exposed"), true);
    if (swapped.isEmpty() && !swapped.wait(5000)) record(QStringLiteral("no frame rendered"), true);
    for (const QString& fault : steadyTextFaults()) record(fault, true);
  }
  return settle();
}

namespace {
// The object tree and the visual tree overlap, and `seen` keeps a text reached both ways from
// being listed twice. Types are matched by class name because Qt keeps these classes private.
void collectTexts(QObject* at, QSet<QObject*>& seen, QList<QObject*>& out) {
  if (!at || seen.contains(at)) return;
  seen.insert(at);
  if (at->inherits("QQuickText") || at->inherits("QQuickTextEdit")) out << at;
  for (QObject* child : at->children()) collectTexts(child, seen, out);
  if (auto* item = qobject_cast<QQuickItem*>(at))
    for (QQuickItem* child : item->childItems()) collectTexts(child, seen, out);
}

// An unnamed text is located by its nearest named ancestor.
QString describe(QObject* text) {
  QString where = text->objectName();
  for (QObject* up = text->parent(); where.isEmpty() && up; up = up->parent()) where = up->objectName();
  return QStringLiteral("%1 \"%2\" (in %3)")
      .arg(QString::fromLatin1(text->metaObject()->className()), text->property("text").toString().left(40),
           where.isEmpty() ? QStringLiteral("?") : where);
}
}  // namespace

QStringList UiSmoke::textFaults() const {
  QStringList faults;
  if (!view) return faults;
  QSet<QObject*> seen;
  QList<QObject*> texts;
  collectTexts(view->contentItem(), seen, texts);
  // Adds objects that belong to the root without hanging below the window's content item.
  if (object) collectTexts(object, seen, texts);
  constexpr int autoText = 2;  // Text.AutoText and TextEdit.AutoText
  for (QObject* text : texts) {
    if (text->property("textFormat").toInt() == autoText) {
      faults << QStringLiteral("format left to Qt's guess: ") + describe(text);
      continue;
    }
    if (text->property("lineCount").toInt() < 2) continue;
    // Catches a factor given as a pixel height: a fixed line height of 1.5 on a 16 px face is
    // reported, 24 passes.
    const double size = text->property("font").value<QFont>().pixelSize();
    if (text->inherits("QQuickText")) {
      const bool fixed = text->property("lineHeightMode").toInt() == 1;  // Text.FixedHeight
      const double height = text->property("lineHeight").toDouble();
      if (!fixed)
        faults << QStringLiteral("lines spaced by the face's own spacing: ") + describe(text);
      else if (height < size)
        faults << QStringLiteral("lines %1 px apart: ").arg(height) + describe(text);
    } else if (text->property("readOnly").toBool()) {
      // Text shown for reading; editing surfaces (the editor's body) space their own lines.
      auto* document = text->property("textDocument").value<QQuickTextDocument*>();
      // The first block stands for the whole document. Without a document the default format is
      // used, which has no set line height and so counts as a fault.
      const QTextBlockFormat format =
          document ? document->textDocument()->begin().blockFormat() : QTextBlockFormat();
      const bool set = format.lineHeightType() == QTextBlockFormat::FixedHeight ||
                       format.lineHeightType() == QTextBlockFormat::MinimumHeight;
      if (!set || format.lineHeight() < size)
        faults << QStringLiteral("lines spaced by the face's own spacing: ") + describe(text);
    }
  }
  return faults;
}

// A text just made is spaced once its document has settled (LinePitch works after the change):
// only what stays wrong counts.
QStringList UiSmoke::steadyTextFaults() const {
  QStringList faults = textFaults();
  if (faults.isEmpty()) return faults;
  // Time is spent only when the first pass found something, and the second pass replaces its
  // result.
  QTest::qWait(100);
  return textFaults();
}

// processEvents() does not carry out deleteLater() by itself here, so those deletions are sent
// explicitly and their warnings are counted as well.
bool UiSmoke::settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return warnings().isEmpty();
}

// The URL passes through unchanged. Names are kept without their directory, so files of the same
// name in two modules count together.
QUrl LoadedFiles::intercept(const QUrl& url, DataType type) {
  if (type == QmlFile) {
    QMutexLocker locked(&mutex);
    names << url.fileName();
  }
  return url;
}

qsizetype LoadedFiles::count(const char* name) const {
  QMutexLocker locked(&mutex);
  return names.count(QString::fromLatin1(name));
}

// The audit comes before the check of the variable, so texts are tested even when no picture is
// written. A picture that cannot be saved is logged outside the QML categories and does not fail
// the test.
void UiSmoke::screenshot(const QString& name) {
  for (const QString& fault : steadyTextFaults()) record(name + QStringLiteral(": ") + fault, true);
  const QString dir = qEnvironmentVariable("LYRANO_SCREENSHOT_DIR");
  if (dir.isEmpty() || !view) return;
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
  if (!view->grabWindow().save(path)) qWarning("screenshot: cannot write %s", qPrintable(path));
}

QByteArray gradientPng(int width, int height, QColor from, QColor to) {
  QImage image(width, height, QImage::Format_ARGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  painter.fillRect(image.rect(), gradient);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}
