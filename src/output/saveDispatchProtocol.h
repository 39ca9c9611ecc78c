#pragma once

#include <QtGlobal>

// Where the save panel hands a finished choice over: the writer of an output type (0 archive,
// 1 text files, 2 PDF files, 3 attachment copies) or printing. The main controller's writers
// answer it; until they exist a recording stand-in does. Main thread; the call returns once
// the writer's task has started.
class saveDispatchProtocol {
public:
    virtual ~saveDispatchProtocol() = default;
    virtual void copyMessageToFile(qint64 type) = 0;
    virtual void copyMessageToPrinter_ThreadStart() = 0;
};
