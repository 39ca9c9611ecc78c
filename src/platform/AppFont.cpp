#include "platform/AppFont.h"

#include <QHash>

namespace AppFont {

QFont font(double pixelSize, bool bold) {
    const int pixels = qMax(1, qRound(pixelSize));
    // Copies of one QFont share the font engine Qt looked up for it, so a size asked for
    // again skips the font database. Kept per thread: a font's engine is thread-bound.
    thread_local QHash<int, QFont> fonts;
    const int key = pixels * 2 + (bold ? 1 : 0);
    const auto found = fonts.constFind(key);
    if (found != fonts.constEnd())
        return *found;
    QFont f(QString::fromLatin1(kFamily));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    fonts.insert(key, f);
    return f;
}

}  // namespace AppFont
