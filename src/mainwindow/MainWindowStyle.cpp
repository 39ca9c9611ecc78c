/*
 * Builds icons from SVG artwork under the ":/images/" resource prefix.
 */
#include "mainwindow/MainWindowStyle.h"

namespace MainWindowStyle {

QIcon svgIcon(const QString& name) {
    return QIcon(QStringLiteral(":/images/") + name + QStringLiteral(".svg"));
}

}  // namespace MainWindowStyle
