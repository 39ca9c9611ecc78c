/*
 * Records opened archive paths in memory with their alias and date, refusing a path already
 * present so the first entry is kept.
 */
#include "mainwindow/historyModelMorvaxStandIn.h"

bool historyModelMorvaxStandIn::addToHistory(const QString& path, const QString& fileAlias,
                                             const QDateTime& addDate) {
    if (history_.contains(path)) return false;
    history_.insert(path, QVariantMap{{QStringLiteral("alias"), fileAlias}, {QStringLiteral("date"), addDate}});
    return true;
}
