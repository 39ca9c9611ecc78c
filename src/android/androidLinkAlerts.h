#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The four alerts of the phone link and the texts they show.
enum class LinkAlert { NewConnection, NeedUpdateAppOnAndroid, NeedUpdateAppOnMac, RestoreDefaultSMSApp };

struct LinkAlertText {
    QString messageText;
    QString informativeText;
    QStringList buttons;  // first button first

    static LinkAlertText of(LinkAlert alert);
};

// Puts a link alert up as a window-modal sheet and returns at once; the link never waits for
// the user. Called on the main thread only. completion (may be empty) runs on the main thread
// when the sheet ends, with the index of the button that ended it (0 the first).
// The application sets the implementation that shows sheets; tests set one that records.
class androidLinkAlertPresenter {
public:
    virtual ~androidLinkAlertPresenter() = default;
    virtual void showAlert(LinkAlert alert, std::function<void(int button)> completion) = 0;
};
