// Sends one update check to a service and prints what the program would show and store.
#include "model/commonController.h"
#include "panels/registerManager.h"
#include "panels/updateCheckDisplayProtocol.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage: pavrondel_update_check <base address> <public key PEM file> [key=value ...]\n"
    "  Sends one update check to <base address>update.php with an information object made of\n"
    "  the key=value pairs, waits up to 15 seconds for the answer and prints the result state\n"
    "  (1 checking, 2 new version, 3 message), its title and text, and what was stored.\n"
    "  Exit 0 when a signed answer changed the state, 1 otherwise, 2 on a usage error.\n";

// Help that was asked for goes to standard output with exit 0; a misuse goes to standard error
// with exit 2.
int usage(bool error) {
    std::fputs(kUsage, error ? stderr : stdout);
    return error ? 2 : 0;
}

// Records the last result the manager reports instead of showing it; the show call does nothing.
class PrintedDisplay : public updateCheckDisplayProtocol {
public:
    void updateCheckUpdateResult(qint32 s, const std::optional<QString>& t,
                                 const std::optional<QString>& c) override {
        state = s;
        // Only values that are present overwrite, so a title or text that is never sent stays
        // empty.
        if (t) title = *t;
        // "a<br/>b" is printed as "a", CRLF, "b".
        if (c) content = QString(*c).replace(QStringLiteral("<br/>"), QStringLiteral("\r\n"));
    }
    void showCheckUpdateResult() override {}
    // Starts at 1, the checking state, so the exit code stays 1 unless an answer changes it.
    qint32 state = 1;
    QString title, content;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QStringList positional;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) return usage(false);
        // Any other argument that starts with a dash is rejected, so no positional value may begin
        // with "-".
        if (arg.startsWith(QLatin1Char('-'))) return usage(true);
        positional.append(arg);
    }
    if (positional.size() < 2) return usage(true);
    QFile pemFile(positional[1]);
    if (!pemFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(positional[1]));
        return 2;
    }
    QJsonObject information;
    for (int i = 2; i < positional.size(); ++i) {
        const qsizetype equals = positional[i].indexOf(QLatin1Char('='));
        // A result of -1 (no "=") or 0 (empty key) is a usage error; an empty value is allowed, so
        // "os=" stores os as "". A repeated key keeps its last value.
        if (equals <= 0) return usage(true);
        information.insert(positional[i].left(equals), positional[i].mid(equals + 1));
    }
    auto& settings = commonController::sharedInstance();
    settings.setVar(registerManager::kBaseURLKey, positional[0]);
    // The whole PEM file is stored as base64 text under the public-key setting.
    settings.setVar(registerManager::kPublicKeyKey, QString::fromLatin1(pemFile.readAll().toBase64()));

    PrintedDisplay display;
    registerManager manager;
    manager.setDisplay(&display);
    // If the request cannot be sent, the program exits with 1 at once, without entering the event
    // loop.
    if (!manager.CheckUpdate(information)) {
        std::fprintf(stderr, "the check could not be sent\n");
        return 1;
    }
    // Quitting through a zero-delay timer lets the queued handling of the answer run before the
    // loop stops.
    QObject::connect(&manager, &registerManager::checkFinished, &app, [&app] {
        // The answer is handled in a queued step after the exchange ends.
        QTimer::singleShot(0, &app, [&app] { app.quit(); });
    });
    // Whichever comes first, the finished signal or the 15-second limit, stops the loop; the state
    // is printed either way.
    QTimer::singleShot(15000, &app, [&app] { app.quit(); });
    app.exec();

    std::printf("state: %d\n", display.state);
    std::printf("title: %s\n", qPrintable(display.title));
    std::printf("text: %s\n", qPrintable(display.content));
    std::printf("CheckUpdateAppURL: %s\n",
                qPrintable(settings.getVar(QStringLiteral("CheckUpdateAppURL")).toString()));
    for (const char* key : {"PKRVKeyInRegistry", "SettingsInRegistry"})
        std::printf("%s: %s\n", key,
                    qPrintable(UserDefaults::standard().value(QString::fromLatin1(key)).toString()));
    // Exit 0 only when the state moved off 1.
    return display.state != 1 ? 0 : 1;
}
