#pragma once
// The long article the reading benches show: Chinese paragraphs with links and bold runs, a
// heading and a photograph at the top of every section (so the first screen holds a picture), a
// few folded details and hidden answers; photographs of 1600 by 1067 in JPEG, made once per
// machine in a folder of the temporary directory.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <functional>

namespace bench {

constexpr int kPhotos = 100;  // picture files; a longer article shows them again

// A photograph-like picture: a gradient under soft shapes and grain, so that it compresses the
// way photographs do.
inline QImage photo(int seed) {
  QImage image(1600, 1067, QImage::Format_RGB32);
  QRandomGenerator random(quint32(seed + 1));
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 1600, 1067);
  gradient.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 120, 220));
  gradient.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 120));
  painter.fillRect(image.rect(), gradient);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 60; ++i) {
    painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 90, 200, 90));
    painter.setPen(Qt::NoPen);
    const int r = 20 + int(random.bounded(200));
    painter.drawEllipse(QPoint(int(random.bounded(1600)), int(random.bounded(1067))), r, r);
  }
  painter.end();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grain = int(random.bounded(24)) - 12;
      const QRgb p = line[x];
      line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                     qBound(0, qBlue(p) + grain, 255));
    }
  }
  return image;
}

// The folder of the photographs, "<dir>/<n>.jpg" for n below kPhotos, made when missing.
inline QString photoDir() {
  const QString dir = QDir::temp().filePath(QStringLiteral("lyrano-bench-photos-1"));
  QDir().mkpath(dir);
  for (int i = 0; i < kPhotos; ++i) {
    const QString path = QStringLiteral("%1/%2.jpg").arg(dir).arg(i);
    if (!QFile::exists(path)) photo(i).save(path, "JPEG", 85);
  }
  return dir;
}

// An article body of about `bytes` bytes of UTF-8 with one photograph per 13,000 bytes, the
// address of photograph n (of the section, from 0) made by `picture`. `variant` changes the text
// so that articles of a session differ.
inline QString longArticle(qsizetype bytes, const std::function<QString(int)>& picture, int variant = 0) {
  static const QStringList sentences = {
      QStringLiteral("清晨的山路被薄雾笼罩，远处的村落只露出几片青瓦。"),
      QStringLiteral("我们沿着溪水走了很久，直到看见那座据说有三百年历史的石桥。"),
      QStringLiteral("桥头的老人说，每年春天都会有人从很远的地方来这里写生。"),
      QStringLiteral("在这样的光线里，颜色比平时更柔和，影子也拉得更长。"),
      QStringLiteral("相机的取景框里，一切都安静下来，只剩下风吹过竹林的声音。"),
      QStringLiteral("午后我们在镇上的小馆子吃了一碗面，汤头浓郁，葱花新鲜。"),
      QStringLiteral("回程的路上下起了小雨，石板路变得光亮，像一面长长的镜子。"),
  };
  constexpr qsizetype perSection = 13000;
  const int sections = int(std::max<qsizetype>(1, bytes / perSection));
  QString out;
  int n = variant;
  for (int section = 0; section < sections; ++section) {
    QString part = QStringLiteral("<h2>第%1节 山中行记</h2>").arg(section + 1);
    part += QStringLiteral("<p><img src=\"%1\" alt=\"照片 %2\"></p>").arg(picture(section)).arg(section + 1);
    qsizetype partBytes = part.toUtf8().size();
    while (partBytes < perSection - 400) {
      QString paragraph = QStringLiteral("<p>");
      for (int i = 0; i < 24; ++i) paragraph += sentences[(n++) % sentences.size()];
      paragraph += QStringLiteral(
                       "更多照片见<a href=\"https://bench.example/archives/%1\">上一篇</a>，"
                       "<b>转载请注明出处</b>。</p>")
                       .arg(section + 1);
      partBytes += paragraph.toUtf8().size();
      part += paragraph;
    }
    if (section % 10 == 5)
      part += QStringLiteral(
          "<details><summary>拍摄参数</summary><p>光圈 f/8，快门 1/250 秒。</p></details>"
          "<p>答案是<span class=\"text-forbidden\">那座石桥</span>。</p>");
    out += part;
  }
  return out;
}

}  // namespace bench
