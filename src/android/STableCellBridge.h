#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// One received table cell in the types of the row storage: the handler copies an STableCell into
// it. Absent texts and blobs are null (a present empty value is empty but not null); the optional
// boolean, integer and double are set by the handler and read by everyone else through the
// getters that take a default. A plain value, handed between threads by copy.
class STableCellBridge {
public:
    STableCellBridge(qint32 colIndex, qint32 rowIndex, qint32 colType, const QString& colName);

    qint32 ColIndex() const { return colIndex_; }
    void setColIndex(qint32 value) { colIndex_ = value; }
    qint32 RowIndex() const { return rowIndex_; }
    void setRowIndex(qint32 value) { rowIndex_ = value; }
    qint32 ColType() const { return colType_; }
    void setColType(qint32 value) { colType_ = value; }
    const QString& ColName() const { return colName_; }
    void setColName(const QString& value) { colName_ = value; }
    const QString& DataString() const { return dataString_; }
    void setDataString(const QString& value) { dataString_ = value; }
    const QByteArray& DataBlob() const { return dataBlob_; }
    void setDataBlob(const QByteArray& value) { dataBlob_ = value; }

    // The stored value when present, else the default. The boolean one also logs a line.
    bool getDataBoolWithDefaultResult(bool defaultResult) const;
    qint64 getDataIntWithDefaultResult(qint64 defaultResult) const;
    double getDataDoubleWithDefaultResult(double defaultResult) const;

    void setDataBool(std::optional<bool> value) { dataBool_ = value; }
    void setDataInt(std::optional<qint64> value) { dataInt_ = value; }
    void setDataDouble(std::optional<double> value) { dataDouble_ = value; }

private:
    qint32 colIndex_;
    qint32 rowIndex_;
    qint32 colType_;
    QString colName_;
    std::optional<bool> dataBool_;
    std::optional<qint64> dataInt_;
    std::optional<double> dataDouble_;
    QString dataString_;
    QByteArray dataBlob_;
};

using STableCellBridgeList = std::vector<STableCellBridge>;
