// Opens the visual editor over a sample post in a window of its own. The post's pictures come
// from the demo site named by LYRANO_DEPLOYMENT; without it they show as the card of a picture
// that cannot be loaded.
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "core/config/deployment.h"
#include "look/theme.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setFont(Theme::applicationFont());
  if (QQuickWindow::graphicsApi() != QSGRendererInterface::Software &&
      qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

  QFile file(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LYRANO_EDITOR_SAMPLE));
  if (!file.open(QIODevice::ReadOnly)) {
    qCritical("lyrano-editor-window: cannot read %s", qPrintable(file.fileName()));
    return 1;
  }
  QString sample = QString::fromUtf8(file.readAll());
  sample.replace(QLatin1String("{site}"), deployment::current().siteOrigin);

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.setInitialProperties({{QStringLiteral("sample"), sample}});
  engine.load(QUrl(QStringLiteral("qrc:/Lyrano/App/VisualEditorWindow.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  return QGuiApplication::exec();
}
