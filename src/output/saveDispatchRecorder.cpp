/*
 * Records each hand-over as one text line, in call order, and passes that same line to the
 * listener when one is set.
 */
#include "output/saveDispatchRecorder.h"

void saveDispatchRecorder::copyMessageToFile(qint64 type) {
    record(QStringLiteral("copyMessageToFile: %1").arg(type));
}

void saveDispatchRecorder::copyMessageToPrinter_ThreadStart() {
    record(QStringLiteral("copyMessageToPrinter_ThreadStart"));
}

void saveDispatchRecorder::record(const QString& call) {
    calls_.append(call);
    if (listener_) listener_(call);
}
