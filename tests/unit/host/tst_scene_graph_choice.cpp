// Mesa's CPU rasterisers are told from real GPUs by the OpenGL renderer string.
#include <QtTest>

#include "platform/scene_graph_choice.h"

// Runs each renderer string in the table through host_platform::softwareRasteriser and compares
// the verdict with the row's flag; the strings are literals, so the rows stay the same whatever
// GPU the machine has.
class SceneGraphChoiceTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void softwareRasteriser_data() {
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("swrast") << QByteArray("Software Rasterizer (swrast)") << true;
    // Same name as the first row in capitals: the match has to ignore case.
    QTest::newRow("upper case") << QByteArray("LLVMPIPE") << true;
    QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    // A real GPU whose string also mentions LLVM, so matching "llvm" alone would wrongly flag it.
    QTest::newRow("amd") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)") << false;
    QTest::newRow("nvidia") << QByteArray("NVIDIA GeForce GTX 1060/PCIe/SSE2") << false;
    // A null, empty string counts as not software.
    QTest::newRow("unknown") << QByteArray() << false;
  }
  void softwareRasteriser() {
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(host_platform::softwareRasteriser(renderer), software);
  }
};

QTEST_MAIN(SceneGraphChoiceTest)
#include "tst_scene_graph_choice.moc"
