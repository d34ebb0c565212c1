import QtQuick
import Lyrano.App

// An article lottery in the column: the lottery card across the whole width. RichContent loads
// this file by name when a body holds a lottery, so the card is compiled only then.
ArticleLottery {
    required property var block
    // Given to every part; the card needs nothing of its renderer.
    required property Item renderer
    readonly property real naturalWidth: 100000  // takes the whole column
    lotteryId: block.lotteryId
}
