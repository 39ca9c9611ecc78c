#pragma once

#include <QColor>
#include <QHash>
#include <QString>

// The colour sets of the Android messages and Messenger bubbles: style name ("s1", "s2") to
// colour key ("bc.i.n": kind bc bubble or tc text, side i or o, state n or p; "border.n",
// "border.p" in the outlined style) to colour. Held by the message view controller, filled
// by the source settings and read by the cells, on the main thread.
class BubbleColorSets {
public:
    using ColorSet = QHash<QString, QColor>;
    using Styles = QHash<QString, ColorSet>;

    // The colour under the key in the style's set; an invalid colour when either is absent.
    QColor getBubbleColorFrom(const QString& style, const QString& bubbleStyleType) const;

    const Styles& currentBubbleStyle() const { return currentBubbleStyle_; }
    void setCurrentBubbleStyle(const Styles& styles) { currentBubbleStyle_ = styles; }
    void setStyle(const QString& style, const ColorSet& colors) { currentBubbleStyle_.insert(style, colors); }
    void clear() { currentBubbleStyle_.clear(); }

    // The sets of the Google look (also Messenger's): "s1" plain, "s2" outlined.
    static Styles googleStyles();
    // The sets of the Samsung look: "s2" differs from "s1" in the outgoing bubble only.
    static Styles samsungStyles();

private:
    Styles currentBubbleStyle_;
};
