#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The alerts of the phone link and the texts they show.
enum class LinkAlert {
    NewConnection,
    NeedUpdateAppOnAndroid,
    NeedUpdateAppOnMac,
    RestoreDefaultSMSApp,
    // None of the link's four servers could open its port: no phone can connect.
    PortsInUse,
    // Some of the link's ports could not be opened; phones connect through the others.
    SomePortsInUse
};

struct LinkAlertText {
    QString messageText;
    QString informativeText;
    QStringList buttons;  // first button first

    // subject: what the alert is about, shown as plain text: the phone of a new-device alert
    // ("name, model, address"), the ports that could not be opened of PortsInUse and
    // SomePortsInUse ("60012, 60013 (TCP), 60257 (UDP)"); empty for the others.
    static LinkAlertText of(LinkAlert alert, const QString& subject = QString());
};

// Puts a link alert up as a window-modal sheet and returns at once; the link never waits for
// the user. Called on the main thread only. subject as in LinkAlertText::of. completion (may be
// empty) runs on the main thread when the sheet ends, with the index of the button that ended
// it (0 the first).
// The application sets the implementation that shows sheets; tests set one that records.
class androidLinkAlertPresenter {
public:
    virtual ~androidLinkAlertPresenter() = default;
    virtual void showAlert(LinkAlert alert, const QString& subject,
                           std::function<void(int button)> completion) = 0;
};
