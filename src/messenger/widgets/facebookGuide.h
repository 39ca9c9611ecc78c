#pragma once

#include <QString>

// The two picture guides of the Messenger import view: how to get the account's information
// download ("Facebook Messages", 8 steps) and the download of end-to-end-encrypted chats
// (6 steps) from the social network. Each step has a bundle picture (PNG), its text, and the
// web page a click on the text opens (none for most steps). The addresses are settings.
class facebookGuide {
public:
    // Guide numbers as the view passes them: 2 the encrypted export, any other the plain one.
    static constexpr qint64 kEncrypted = 2;

    struct Step {
        const char* picture;
        QString text;
        QString page;  // empty: the text opens nothing
    };

    // Settings keys of the three addresses and their defaults.
    static constexpr const char* kSiteKey = "CONST_FacebookSiteURL";
    static constexpr const char* kDownloadInformationKey = "CONST_FacebookDownloadInformationURL";
    static constexpr const char* kEncryptedHelpKey = "CONST_FacebookEncryptedHelpURL";
    static constexpr const char* kSiteDefault = "https://www.facebook.com/";
    static constexpr const char* kDownloadInformationDefault =
        "https://accountscenter.facebook.com/info_and_permissions/dyi";
    static constexpr const char* kEncryptedHelpDefault =
        "https://www.pavrondel.org/help/messenger-encrypted-chats/#section-3";

    static qint64 stepCount(qint64 guide);
    // The step at a 0-based index; none past the guide's last step.
    static bool step(qint64 guide, qint64 index, Step& out);
};
