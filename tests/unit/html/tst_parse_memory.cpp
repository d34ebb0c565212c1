// The parse's own memory: gumbo's arena reuses what gumbo drops and gives large blocks back, and
// nodes of a parsed page stay valid wherever they go after the page is gone (their slab lives as
// long as its last node). Under AddressSanitizer a block used past its size or after its slab is
// freed is reported.
#include <QtTest>
#include <cstring>
#include <thread>
#include <vector>

#include "core/html/dom.h"
#include "core/html/parse_arena.h"

class ParseMemoryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void arenaBlocksAreDistinctAndReused() {
    html::ParseArena arena;
    // Blocks of every class side by side, each filled to its full size: none overlaps another.
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (size_t size : {1, 7, 8, 9, 16, 24, 100, 136, 500, 504, 505, 1000, 4096, 65528, 65529, 300000}) {
      auto* block = static_cast<unsigned char*>(arena.allocate(size));
      QVERIFY(block);
      QCOMPARE(reinterpret_cast<quintptr>(block) % 8, quintptr(0));
      std::memset(block, int(blocks.size()), size);
      blocks.emplace_back(block, size);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      const auto [block, size] = blocks[i];
      for (size_t at = 0; at < size; at += 97) QCOMPARE(int(block[at]), int(i));
      QCOMPARE(int(block[size - 1]), int(i));
    }
    for (const auto& [block, size] : blocks) arena.release(block);

    // A buffer that grows by doubling and drops its old copy, as gumbo's vectors and strings do:
    // the dropped blocks serve the next requests and a dropped large block goes back at once.
    const size_t before = arena.reserved();
    void* buffer = nullptr;
    for (int round = 0; round < 50; ++round) {
      for (size_t size = 16; size <= 256 * 1024; size *= 2) {
        void* grown = arena.allocate(size);
        QVERIFY(grown);
        arena.release(buffer);
        buffer = grown;
      }
      arena.release(buffer);
      buffer = nullptr;
    }
    QVERIFY2(
        arena.reserved() <= before + 256 * 1024,
        qPrintable(
            QStringLiteral("%1 bytes held after the rounds, %2 before").arg(arena.reserved()).arg(before)));
    arena.releaseAll();
    QCOMPARE(arena.reserved(), size_t(0));
    QVERIFY(arena.allocate(40));  // usable again
  }

  void parsedNodesOutliveTheirPage() {
    QString page = QStringLiteral("<ul>");
    for (int i = 0; i < 2000; ++i) page += QStringLiteral("<li class=\"item\">第%1项</li>").arg(i);
    page += QStringLiteral("</ul><p id=\"last\">末尾</p>");

    auto document = html::parseFragment(page);
    html::Node* list = document->querySelector(u"ul");
    QVERIFY(list);
    // Some nodes leave the page: one kept alone, one moved into a tree made by code, the rest go
    // to another thread.
    html::Node::Owned kept = list->children().front()->remove();
    auto made = html::Node::makeElement(QStringLiteral("div"));
    made->appendChild(document->querySelector(u"#last")->remove());
    std::vector<html::Node::Owned> elsewhere;
    while (list->children().size() > 1000) elsewhere.push_back(list->children().back()->remove());
    document.reset();

    std::thread([moved = std::move(elsewhere)]() mutable { moved.clear(); }).join();
    QCOMPARE(kept->textContent(), QStringLiteral("第0项"));
    QCOMPARE(kept->attribute(u"class"), QStringLiteral("item"));
    QCOMPARE(made->innerHtml(), QStringLiteral("<p id=\"last\">末尾</p>"));
    kept.reset();
    made.reset();
  }
};

QTEST_MAIN(ParseMemoryTest)
#include "tst_parse_memory.moc"
