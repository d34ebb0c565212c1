/*
 * Builds repeatable article HTML from a post id. articleBody() seeds one Dice with the id, writes
 * an opening paragraph and picture, adds the video or download block that the id selects, then
 * lets fill() append random sections up to a target size. The same Dice goes by reference through
 * all the random parts, so one added or removed draw changes everything drawn after it.
 */
#include "fake_articles.h"

#include <QList>
#include <QStringList>

namespace fake_articles {

namespace {

// A small deterministic generator, so that a post reads the same on every run.
struct Dice {
  quint64 state;
  // Unsigned arithmetic wraps modulo 2^64, which the generator relies on. One step is already
  // applied here, so neighbouring ids do not start from neighbouring states.
  explicit Dice(qint64 seed) : state(quint64(seed) * 6364136223846793005ULL + 1442695040888963407ULL) {}
  int below(int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short cycles, so the top 31 bits are used. The
    // result lies in 0 to n - 1; n must be positive, as zero would divide by zero.
    return int((state >> 33) % quint64(n));
  }
  template <typename T>
  const T& pick(const QList<T>& list) {
    // The list must not be empty, and the reference lives only as long as the list does.
    return list[below(int(list.size()))];
  }
};

const QStringList kSentences = {
    QStringLiteral("傍晚的风从港口吹来，带着一点海盐和旧纸张的味道。"),
    QStringLiteral("这一章主要讲角色之间的关系变化，节奏比前作慢一些，但细节更多。"),
    QStringLiteral("画面整体偏暖色调，夜景部分的灯光处理得非常细腻。"),
    QStringLiteral("如果你第一次接触这个系列，建议先从序章开始慢慢读。"),
    QStringLiteral("配乐由独立作曲人完成，主题旋律在不同场景里反复变奏。"),
    QStringLiteral("汉化版本修正了上一版的若干错字，也补全了缺失的注释。"),
    QStringLiteral("作者在后记里提到，这个故事最初只是一张草图。"),
    QStringLiteral("玩法上没有复杂的系统，更像是一场安静的散步。"),
    QStringLiteral("部分场景需要反复尝试才能找到正确的顺序，别着急。"),
    QStringLiteral("感谢各位在评论区提供的线索，我已经整理进正文里了。"),
    QStringLiteral("第二部分的分支比较多，推荐按照下面的顺序体验。"),
    QStringLiteral("这里的对白写得很有生活气息，读起来像在听朋友聊天。"),
};
const QStringList kHeadings = {QStringLiteral("作品简介"), QStringLiteral("剧情梗概"),
                               QStringLiteral("体验感受"), QStringLiteral("角色介绍"),
                               QStringLiteral("注意事项"), QStringLiteral("更新记录")};

QString paragraph(Dice& dice, const QString& origin, int sentences) {
  QString text;
  for (int k = 0; k < sentences; ++k) {
    text += dice.pick(kSentences);
    // Only 0 to 3 of the 14 outcomes add something after the sentence, so about ten sentences in
    // fourteen stay plain.
    const int extra = dice.below(14);
    if (extra == 0) {
      text += QStringLiteral("<img class=\"emoji\" src=\"%1/images/stickers/%2.png\" alt=\"[表情]\">")
                  .arg(origin)
                  .arg(1 + dice.below(6));
    } else if (extra == 1) {
      text += QStringLiteral("<span class=\"text-forbidden\">关键剧情：最后出现的人其实是她自己。</span>");
    } else if (extra == 2) {
      text += QStringLiteral("<strong>重点：存档前记得先和管理员对话。</strong>");
    } else if (extra == 3) {
      text += QStringLiteral("<span class=\"text-rainbow\">限时活动进行中</span>");
    }
  }
  return QStringLiteral("<p>") + text + QStringLiteral("</p>\n");
}

// Draws nothing from the dice, so adding or moving a picture leaves the random text as it was.
QString picture(const QString& origin, qint64 id, int n) {
  return QStringLiteral(
             "<p><img src=\"%1/uploads/article/%2-%3.jpg\" alt=\"插图 %3\" width=\"960\" "
             "height=\"540\"></p>\n")
      .arg(origin)
      .arg(id)
      .arg(n);
}

// Text, headings, pictures, lists, quotes, folding sections, spoilers and code until `bytes` of UTF-8.
void fill(QString& html, Dice& dice, const QString& origin, qint64 id, qsizetype bytes) {
  int section = 0, pictureNumber = 0;
  // Counted in UTF-8 bytes, not in QString units, since most of these Chinese characters take
  // three bytes each. What articleBody() has already written counts towards the target.
  qsizetype written = html.toUtf8().size();
  // Checked only between sections, so a body ends on a complete section and usually runs somewhat
  // over `bytes`.
  while (written < bytes) {
    // Headings repeat after six sections, and from then on carry a round number: section 6 gets
    // the first heading again with 6 / 6 + 1 = 2 behind it.
    QString part = QStringLiteral("<h2>") + kHeadings[section % kHeadings.size()] +
                   (section >= kHeadings.size() ? QStringLiteral("（%1）").arg(section / kHeadings.size() + 1)
                                                : QString()) +
                   QStringLiteral("</h2>\n");
    ++section;
    const int paragraphs = 6 + dice.below(6);
    for (int k = 0; k < paragraphs; ++k) {
      part += paragraph(dice, origin, 3 + dice.below(5));
      // Outcomes 7 to 11 add no block, so paragraphs often follow each other directly.
      switch (dice.below(12)) {
        case 0:
          // Incremented before the modulo, so the numbers run 1 to 7, then 0, then 1 again; the
          // eighth picture shares its address with the opening one.
          part += picture(origin, id, ++pictureNumber % 8);
          break;
        case 1:
          part += QStringLiteral("<blockquote><p>") + dice.pick(kSentences) +
                  QStringLiteral("</p></blockquote>\n");
          break;
        case 2:
          part += QStringLiteral("<ul><li>") + dice.pick(kSentences) + QStringLiteral("</li><li>") +
                  dice.pick(kSentences) + QStringLiteral("</li><li>") + dice.pick(kSentences) +
                  QStringLiteral("</li></ul>\n");
          break;
        case 3:
          part += QStringLiteral("[collapse title=\"展开攻略\"]") + paragraph(dice, origin, 4) +
                  QStringLiteral("[/collapse]\n");
          break;
        case 4:
          part += QStringLiteral("[spoiler]") + dice.pick(kSentences) + QStringLiteral("[/spoiler]\n");
          break;
        case 5:
          part += QStringLiteral("<p>&nbsp;</p>\n");
          break;
        case 6:
          // Only %1 is replaced: arg() looks for a percent sign followed by a digit, so %APPDATA%
          // stays as written.
          part += QStringLiteral("<pre><code>存档位置：%APPDATA%/moshe/save\n版本：1.0.%1</code></pre>\n")
                      .arg(section);
          break;
        default:
          break;
      }
    }
    // Adds up the size of the new part alone; encoding the whole of `html` in each round would get
    // ever slower for the long article.
    written += part.toUtf8().size();
    html += part;
  }
}

// The element and the first shortcode name the same clip, and the poster is picture 0, the one
// that opens the article.
QString videos(const QString& origin, qint64 id) {
  return QStringLiteral(
             "<h2>试玩视频</h2>\n<p>下面是作品的试玩片段，默认静音播放，可在播放器里开启声音。</p>\n"
             "<video src=\"%1/media/demo-clip.mp4\" poster=\"%1/uploads/article/%2-0.jpg\" "
             "title=\"试玩片段\"></video>\n"
             "<p>同一段视频的短代码写法：</p>\n[iframe]%1/media/demo-clip.mp4[/iframe]\n"
             "<p>官方介绍页面：</p>\n[iframe]https://store.example/works/%2[/iframe]\n")
      .arg(origin)
      .arg(id);
}

QString downloads(const QString& origin, qint64 id) {
  // Here %1 is the id and %2 the origin, the reverse of videos(). Letters after a marker stay
  // literal, so for id 1004 "%1a" becomes "1004a".
  return QStringLiteral(
             "<h2>资源下载</h2>\n<p>请在下载后校验文件，解压密码见下方卡片。</p>\n"
             "[dlbox title=\"作品本体\" info=\"1.2 GB · 提取码 ms%1 · 解压密码 moshe\" time=\"2024-05-01\" "
             "from=\"作者官网\" "
             "link1=\"网盘|https://pan.example/s/%1a\" link2=\"备用网盘|https://pan.example/s/%1b\" "
             "link3=\"磁力|magnet:?xt=urn:btih:%1\"][/dlbox]\n"
             "[dlbox title=\"汉化补丁\" info=\"12 MB\" link1=\"下载|https://pan.example/s/%1p\"][/dlbox]\n"
             "<h2>参与抽奖</h2>\n<p>本帖附带一个小抽奖，欢迎参与。</p>\n[lottery id=\"%1\"][/lottery]\n"
             "<h2>扫码关注</h2>\n<p>扫描下方二维码打开作者主页（右键图片可识别二维码）：</p>\n"
             "<p><img src=\"%2/uploads/article/qr.png\" alt=\"二维码\" width=\"240\" height=\"240\"></p>\n")
      .arg(id)
      .arg(origin);
}

}  // namespace

QString articleBody(qint64 id, const QString& origin) {
  Dice dice(id);
  QString html;
  const int shape = int(id % 3);
  // For id 1001, 37037 % 350 = 287, which gives 337 KB; the range is 50 to 399 KB. A multiple of
  // ten takes the long size but keeps its shape: 1010 % 3 = 2, so that long article also has the
  // download cards.
  const qsizetype bytes = id % 10 == 0 ? kLongArticleBytes : (50 + (id * 37) % 350) * 1024;
  html += paragraph(dice, origin, 5);
  html += picture(origin, id, 0);
  if (shape == 1) html += videos(origin, id);
  if (shape == 2) html += downloads(origin, id);
  fill(html, dice, origin, id, bytes);
  return html;
}

}  // namespace fake_articles
