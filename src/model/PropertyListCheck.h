#pragma once

#include <QByteArray>
#include <QString>

// The walk over a property list's bytes (binary or XML) that runs before any parser does.
//
// libplist builds its trees recursively (and frees them recursively), and so do the converters
// that turn its nodes into Qt values, so a file nesting a few ten thousand arrays overflows the
// stack. This check walks the bytes with a stack of its own: the binary form through its object
// table (every offset and reference in bounds, no object containing itself), the XML form
// through PropertyListXml, the program's own reading of it (the one that also builds what
// libplist is then given, so the check and the reading never disagree), and refuses what nests
// deeper than kMaxDepth containers. A binary list may name one object from many places, and
// libplist copies it for each: a few hundred bytes of such sharing unfold into billions of
// nodes, and a text named 40,000 times into gigabytes. So the walk measures what the list
// unfolds to, each object counted once per naming (memoised per object, so the walk stays
// linear in the input), and refuses a list whose tree would hold more nodes than the input has
// bytes (plus kSpareNodes), or more bytes of texts, keys and data than kBytesPerInputByte times
// the input (plus kSpareBytes). XML names nothing twice and stays within those bounds.
// A list naming each object once never passes either. Any thread; allocates in proportion to
// the input only.
class PropertyListCheck {
public:
    // Far above what real files hold (a dozen or so levels), far below what overflows a stack.
    static constexpr int kMaxDepth = 512;
    static constexpr quint64 kSpareNodes = 65536;
    // Writers share equal texts and keys (libplist's own index of a large backup unfolds to 1.3
    // times its size); four times leaves room for that, and the fixed part for small lists.
    static constexpr quint64 kBytesPerInputByte = 4;
    static constexpr quint64 kSpareBytes = quint64(16) << 20;

    enum class Problem { None, NotAPropertyList, TooDeep, TooManyValues };

    // What a list unfolds to, as the walk counts it: nodes, and bytes of texts (UTF-16 ones at
    // three bytes a unit, the most their UTF-8 form takes), keys and data.
    struct Unfolded {
        quint64 nodes = 0;
        quint64 bytes = 0;
    };

    // `unfolded`, when given, receives the counts of a list that passes (upper bounds for XML).
    static Problem check(const QByteArray& bytes, Unfolded* unfolded = nullptr);
    // A short reason for a refusal, for the reader's own message (empty for None).
    static QString describe(Problem problem);

    // The most a list of `inputSize` bytes may unfold to.
    static Unfolded budgetFor(quint64 inputSize);

private:
    static Problem checkBinary(const QByteArray& bytes, Unfolded* unfolded);
};
