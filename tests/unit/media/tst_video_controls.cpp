// The ready-made controls load without a QML warning, with and without a player, and follow it.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include "core/media/video_player.h"

// Creates the controls from the compiled-in QML, attaches a player and disposes of it, reading the
// outcome through properties by name. QML errors throw nothing, so they are collected and the list
// must be empty at the end.
class VideoControlsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void loadsAndFollowsThePlayer() {
    QQmlEngine engine;
    QStringList warnings;
    engine.setOutputWarningsToStandardError(false);
    connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError>& list) {
      for (const QQmlError& e : list) warnings << e.toString();
    });
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lyrano/App/VideoControls.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> controls(component.create());
    QVERIFY(controls);
    auto* item = qobject_cast<QQuickItem*>(controls.get());
    // No window lays the item out, so it gets a size by hand.
    item->setSize(QSizeF(640, 360));
    QVERIFY(!controls->property("active").toBool());

    VideoPlayer player;
    controls->setProperty("player", QVariant::fromValue(&player));
    QVERIFY(controls->property("active").toBool());
    auto* clock = controls->findChild<QObject*>(QStringLiteral("clock"));
    QVERIFY(clock);
    QCOMPARE(clock->property("text").toString(), QStringLiteral("00:00 / 00:00"));
    player.dispose();
    // The property still points at the player, so `active` has to follow the player's state and
    // not just whether one is set.
    QVERIFY(!controls->property("active").toBool());
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
  }
};

// Qt Quick items need a GUI application, hence not the guiless main.
QTEST_MAIN(VideoControlsTest)
#include "tst_video_controls.moc"
