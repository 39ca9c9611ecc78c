/*
 * Turns the search page's text into a message pattern or a contact word list; in word mode, runs
 * of spaces are collapsed first.
 */
#include "panels/SearchTextRules.h"

QString SearchTextRules::collapseDoubleSpaces(QString text) {
    const QString pair = QStringLiteral("  ");
    while (text.contains(pair)) text.replace(pair, QStringLiteral(" "));
    return text;
}

QString SearchTextRules::messageSearchText(const QString& text, bool wordMode) {
    if (!wordMode) return text;
    // Example: "red  car" collapses to "red car" and becomes "red%%car"; a leading space would
    // give a leading "%%".
    return collapseDoubleSpaces(text).replace(QLatin1Char(' '), QStringLiteral("%%"));
}

QStringList SearchTextRules::contactSearchWords(const QString& text, bool wordMode) {
    if (!wordMode) return {text};
    return collapseDoubleSpaces(text).split(QLatin1Char(' '), Qt::KeepEmptyParts);
}
