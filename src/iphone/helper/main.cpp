// pavrondel-backup-helper --pipe <request fd> <reply fd> <full-backup folder>
// The application's full-backup helper, started by the application with the two pipe ends it
// inherits: it reads one backup request, backs the named device up into the folder + UDID
// and writes its replies. Not meant to be run by hand.
#include "backupHelperEngine.h"

#include "iphone/backupHelperSession.h"
#include "iphone/fastBackupEngineProtocol.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <thread>

namespace {

const char* const kUsage =
    "usage: pavrondel-backup-helper --pipe <request fd> <reply fd> <full-backup folder>\n"
    "  Started by Pavrondel for a full iPhone backup; reads its request on the first\n"
    "  descriptor and writes its replies on the second.\n"
    "  -h, --help     show this help\n";

int usageError(const char* message) {
    std::fprintf(stderr, "pavrondel-backup-helper: %s\n", message);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (arguments.value(0) != QLatin1String("--pipe")) {
        for (const QString& argument : arguments)
            if (argument.startsWith(QLatin1Char('-'))) return usageError("unknown option");
        return usageError("--pipe is needed");
    }
    bool requestOk = false;
    bool replyOk = false;
    const int requestFd = arguments.value(1).toInt(&requestOk);
    const int replyFd = arguments.value(2).toInt(&replyOk);
    if (!requestOk || !replyOk || requestFd < 0 || replyFd < 0 || arguments.size() != 4)
        return usageError("--pipe needs two descriptors and the backup folder");

    // The engine reports on the main thread, as in the application: the exchange runs on a
    // thread of its own while this one runs the event loop.
    backupHelperSession session(requestFd, replyFd, arguments.at(3), makeBackupHelperEngine);
    int status = 1;
    std::thread exchange([&] {
        status = session.run();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    Dispatch::beginQuit();
    exchange.join();
    return status;
}
