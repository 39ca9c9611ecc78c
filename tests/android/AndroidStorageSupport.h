#pragma once

#include "android/AndroidMessageManager.h"
#include "android/STableCellBridge.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

// Cells as the handler builds them from the phone's STableCell.
namespace AndroidStorageSupport {

STableCellBridge intCell(const QString& name, qint64 value, qint32 type = 1);
STableCellBridge realCell(const QString& name, double value);
STableCellBridge textCell(const QString& name, const QString& value, qint32 type = 3);
STableCellBridge blobCell(const QString& name, const QByteArray& value);

// Unpacks the bundled template databases into folder (ending in "/") and opens them.
bool openFreshDatabases(AndroidMessageManager& manager, const QString& folder);

// The rows of a query on a database file, each as a list of column values.
QList<QVariantList> query(const QString& databasePath, const QString& sql);

}  // namespace AndroidStorageSupport
