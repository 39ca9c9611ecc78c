#pragma once

#include "mainwindow/historyModelMorvaxProtocol.h"

// Stands in for the archive history until the history-list subsystem keeps it in
// "history.bwsh": the same answers, held in memory for the run.
class historyModelMorvaxStandIn : public historyModelMorvaxProtocol {
public:
    bool addToHistory(const QString& path, const QString& fileAlias, const QDateTime& addDate) override;
    QMap<QString, QVariantMap> history() const override { return history_; }
    void readHistory() override {}
    void readDeviceInfo() override { currentDeviceInfo_ = QVariantMap(); }
    std::optional<QVariantMap> currentDeviceInfo() const override { return currentDeviceInfo_; }
    void setCurrentDeviceInfo(const std::optional<QVariantMap>& info) { currentDeviceInfo_ = info; }

private:
    QMap<QString, QVariantMap> history_;
    std::optional<QVariantMap> currentDeviceInfo_;
};
