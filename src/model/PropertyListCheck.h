#pragma once

#include <QByteArray>
#include <QString>

// The walk over a property list's bytes (binary or XML) that runs before any parser does.
//
// libplist builds its trees recursively (and frees them recursively), and so do the converters
// that turn its nodes into Qt values, so a file nesting a few ten thousand arrays overflows the
// stack. This check walks the bytes with a stack of its own: the binary form through its object
// table (every offset and reference in bounds, no object containing itself), the XML form through
// its elements (every closing tag matching its opening one), and refuses what nests deeper than
// kMaxDepth containers. A binary list may name one container from many places, and libplist
// copies it for each: a few hundred bytes of such sharing unfold into billions of nodes, so a
// binary list whose tree would hold more nodes than the file has bytes (plus kSpareNodes) is
// refused too; a list without shared containers never does. Any thread; allocates in proportion
// to the input only.
class PropertyListCheck {
public:
    // Far above what real files hold (a dozen or so levels), far below what overflows a stack.
    static constexpr int kMaxDepth = 512;
    static constexpr quint64 kSpareNodes = 65536;

    enum class Problem { None, NotAPropertyList, TooDeep, TooManyValues };

    static Problem check(const QByteArray& bytes);
    // A short reason for a refusal, for the reader's own message (empty for None).
    static QString describe(Problem problem);

private:
    static Problem checkBinary(const QByteArray& bytes);
    static Problem checkXml(const QByteArray& bytes);
};
