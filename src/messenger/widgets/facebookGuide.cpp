/*
 * Holds the two step-by-step guides for downloading Facebook Messenger data as fixed tables of
 * rows, each with a picture name, a sentence and an optional settings key for a web page.
 * stepCount and step read these tables by guide and index. step turns a row into the text shown
 * and looks up the page address in the shared controller's settings, falling back to the row's
 * default.
 */
#include "messenger/widgets/facebookGuide.h"

#include "model/commonController.h"

#include <iterator>

namespace {

// A null text means the step shows only the log-in sentence, and a null pageKey means the step has
// no page.
struct Row {
    const char* picture;
    const char* text;
    const char* pageKey;
    const char* pageDefault;
};

// Said at the start of both guides: where to begin.
constexpr const char* kLogIn = "Open the Facebook web site in your browser and log into your account.";

// Eight steps; the first has no text of its own, so it shows only the log-in sentence.
constexpr Row kPlain[] = {
    {"facebooklogin15x", nullptr, facebookGuide::kSiteKey, facebookGuide::kSiteDefault},
    {"facebookmessengerdownloadyourinformation215x",
     "Open Facebook Account Center and click 'Download or transfer information'.",
     facebookGuide::kDownloadInformationKey, facebookGuide::kDownloadInformationDefault},
    {"facebookmessengerdownloadyourinformation315x", "Click 'Specific types of information'.", nullptr,
     nullptr},
    {"facebookmessengerdownloadmessages115x", "Scroll down to find and click 'Messages', Then click Next.",
     nullptr, nullptr},
    {"facebookmessengerdownloadmessages215x", "Choose 'Download to device', Then click Next.", nullptr,
     nullptr},
    {"facebookmessengerdownloadmessages315x",
     "Change 'Format' to JSON, change 'Date range, Media quality' to the appropriate value. Click Create "
     "files.",
     nullptr, nullptr},
    {"facebookmessengerdownloadmessages415x",
     "It will take several minutes for Facebook to process your request.", nullptr, nullptr},
    {"facebookmessengerdownloadmessages15x",
     "When your download is ready, Go to 'Facebook Account Center' click Download button.", nullptr, nullptr},
};

// Six steps; the first adds its text after the log-in sentence.
constexpr Row kEncryptedRows[] = {
    {"facebookmessengerdownloadencryptedmessages115x",
     "Click messenger icon in the top right corner. Click three dot icon. Click 'Privacy & safety'.",
     facebookGuide::kSiteKey, facebookGuide::kSiteDefault},
    {"facebookmessengerdownloadencryptedmessages215x", "Click 'End-to-end encrypted chats'.", nullptr,
     nullptr},
    {"facebookmessengerdownloadencryptedmessages315x",
     "Ensure that 'Secure storage' is turned on. If it is currently off, please turn it on.", nullptr,
     nullptr},
    {"facebookmessengerdownloadencryptedmessages415x", "Click 'Download secure storage data'",
     facebookGuide::kEncryptedHelpKey, facebookGuide::kEncryptedHelpDefault},
    {"facebookmessengerdownloadencryptedmessages615x", "Click 'Download file'", nullptr, nullptr},
    {"facebookmessengerdownloadencryptedmessages715x", "Click 'Download' button", nullptr, nullptr},
};

}  // namespace

qint64 facebookGuide::stepCount(qint64 guide) {
    // Any guide other than kEncrypted counts as the plain one, so the plain guide's eight steps
    // answer for an unknown guide.
    return guide == kEncrypted ? qint64(std::size(kEncryptedRows)) : qint64(std::size(kPlain));
}

bool facebookGuide::step(qint64 guide, qint64 index, Step& out) {
    // The bounds check comes before the table is indexed, so a negative or too large index returns
    // false and leaves out as it was.
    if (index < 0 || index >= stepCount(guide)) return false;
    const Row& row = guide == kEncrypted ? kEncryptedRows[index] : kPlain[index];
    out.picture = row.picture;
    // For example, plain step 0 gives only the log-in sentence, encrypted step 0 gives that
    // sentence, a space and the row's text, and step 2 of either guide gives only its own row's
    // text.
    QString text = QString::fromLatin1(kLogIn);
    // The first step of the encrypted guide goes on after the log-in sentence.
    if (row.text)
        text = index == 0 ? text + QLatin1Char(' ') + QString::fromLatin1(row.text)
                          : QString::fromLatin1(row.text);
    out.text = text;
    // The setting named by the key wins over the row's default; a row without a key gets an empty
    // page.
    out.page = row.pageKey
                   ? commonController::sharedInstance()
                         .getVar(QString::fromLatin1(row.pageKey), QString::fromLatin1(row.pageDefault))
                         .toString()
                   : QString();
    return true;
}
