#pragma once

#include "output/saveDispatchProtocol.h"

#include <QStringList>

#include <functional>

// A stand-in for the writers: records each hand-over as a line ("copyMessageToFile: 1",
// "copyMessageToPrinter_ThreadStart") and tells an optional listener. Main thread.
class saveDispatchRecorder : public saveDispatchProtocol {
public:
    void copyMessageToFile(qint64 type) override;
    void copyMessageToPrinter_ThreadStart() override;

    const QStringList& calls() const { return calls_; }
    void setListener(std::function<void(const QString& call)> listener) { listener_ = std::move(listener); }

private:
    void record(const QString& call);

    QStringList calls_;
    std::function<void(const QString&)> listener_;
};
