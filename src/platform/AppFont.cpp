#include "platform/AppFont.h"

namespace AppFont {

QFont font(double pixelSize, bool bold) {
    QFont f(QString::fromLatin1(kFamily));
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

}  // namespace AppFont
