/*
 * Checks how SMSMessageManager::readSettingsiDevice reads a device's settings folder. The fixture
 * writes property lists into a temporary directory, and a small controller hands that directory to
 * the reader. Each test then inspects the owner numbers the reader collected and the name-order
 * flag it stores in commonController's shared variables. The flag is cleared before and after
 * every test so no test sees another's value, and both binary and XML property lists are
 * exercised.
 */
#include "iosmessages/SMSMessageManager.h"

#include "TelephonyUtilities.pb.h"
#include "model/commonController.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <plist/plist.h>

namespace {

// Name of the shared variable that says whether family names come first; an invalid QVariant means
// the reader never set it.
const QString kReverseKey = QStringLiteral("DisplayNameOrderReverseIniDeviceSettings");

// Reports the temporary folder as the device data directory whatever flag is passed, and offers no
// search result dictionary.
class FolderController : public ReaderControllerInterface {
public:
    explicit FolderController(const QString& folder) : folder_(folder) {}
    QString getDeviceTypeDataDir(bool) override { return folder_; }
    TSearchResultDictionary* SearchResultDictionary() override { return nullptr; }

private:
    QString folder_;
};

// Writes the dictionary (taking it over) as a binary or XML property list.
void writePlist(const QString& path, plist_t dict, bool binary) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(dict, &bytes, &length);
    else
        plist_to_xml(dict, &bytes, &length);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes, length);
    free(bytes);
    plist_free(dict);
}

// Serializes one provider record with one account per number; an empty string yields an account
// with no phone number, which the first test expects to add nothing.
std::string provider(const std::string& name, const std::vector<std::string>& numbers) {
    TelephonyUtilitiesRegisteredProvider p;
    p.set_providername(name);
    p.add_u13(7);
    for (const std::string& number : numbers) {
        auto* account = p.add_accounts();
        account->set_accountid("line");
        if (!number.empty()) account->mutable_u2()->set_phonenumber1(number);
    }
    return p.SerializeAsString();
}

class DeviceSettings : public ::testing::Test {
protected:
    void SetUp() override {
        commonController::sharedInstance().setVar(kReverseKey, {});
        reader.setController(&controller);
    }
    void TearDown() override { commonController::sharedInstance().setVar(kReverseKey, {}); }

    void writeProviders(const std::vector<std::string>& items, bool binary) {
        plist_t array = plist_new_array();
        for (const std::string& item : items) plist_array_append_item(array, plist_new_data(item.data(), item.size()));
        // A trailing string entry checks that non-data items in the array are passed over.
        plist_array_append_item(array, plist_new_string("not data"));
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "registeredProviders", array);
        writePlist(dir.filePath("com.apple.TelephonyUtilities.plist"), dict, binary);
    }
    void writeOrder(plist_t value, bool binary) {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "NSPersonNameDefaultDisplayNameOrder", value);
        writePlist(dir.filePath(".GlobalPreferences.plist"), dict, binary);
    }
    QStringList ownerIDs() const {
        QStringList ids;
        for (qint64 i = 0; i < reader.MyIDCount(); ++i) ids << reader.GetMyID(i);
        return ids;
    }
    QVariant reverse() { return commonController::sharedInstance().getVar(kReverseKey); }

    QTemporaryDir dir;
    // Declared after dir because members are built in declaration order, so dir.path() is ready
    // here.
    FolderController controller{dir.path() + QLatin1Char('/')};
    SMSMessageManager reader;
};

TEST_F(DeviceSettings, OnlyTheTelephonyProvidersLinesBecomeOwnerNumbers) {
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary);
        // Drops the owner numbers from the previous format's pass so each format is judged on its
        // own.
        reader.clear();
        writeProviders({provider("com.apple.coretelephony", {"+1 (555) 123-4567", "", "555-000-9999"}),
                        "\xff\xff garbage",  // not a record: skipped, the next items still read
                        provider("com.example.voip", {"5552222222"}),
                        provider("com.apple.coretelephony", {"15551234567", "\xc3\x28"})},  // repeat; bad UTF-8
                       binary);
        EXPECT_TRUE(reader.readSettingsiDevice());
        // Only the coretelephony lines count, reduced to digits and kept in first-seen order: "+1
        // (555) 123-4567" becomes 15551234567, the later repeat and the bad UTF-8 number add
        // nothing, and the voip line is ignored.
        EXPECT_EQ(ownerIDs(), QStringList({"15551234567", "5550009999"}));
        EXPECT_FALSE(reverse().isValid());  // no preferences file: untouched
    }
}

TEST_F(DeviceSettings, FamilyNameFirstIsSetByOrderTwoAndNeverReset) {
    struct Case {
        const char* name;
        plist_t value;
        bool binary;
        bool reversed;
    } cases[] = {
        {"order 1", plist_new_uint(1), true, false},
        {"order 2 as text", plist_new_string("2"), false, true},
        {"order 1 after 2", plist_new_uint(1), false, true},
    };
    // The cases share one variable and run in order, so the third shows that order 1 leaves a flag
    // set by order 2 in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeOrder(c.value, c.binary);
        EXPECT_TRUE(reader.readSettingsiDevice());
        EXPECT_EQ(reverse().toBool(), c.reversed);
    }
    // Clearing the flag first shows that a binary unsigned 2 sets it too, not only the textual
    // "2".
    commonController::sharedInstance().setVar(kReverseKey, {});
    writeOrder(plist_new_uint(2), true);
    EXPECT_TRUE(reader.readSettingsiDevice());
    EXPECT_EQ(reverse(), QVariant(true));
}

TEST_F(DeviceSettings, MissingOrBrokenFilesAddNothing) {
    QFile broken(dir.filePath(".GlobalPreferences.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("bplist00 truncated");
    broken.close();
    // A truncated preferences file and no providers file still count as success, with nothing
    // added.
    EXPECT_TRUE(reader.readSettingsiDevice());
    EXPECT_EQ(reader.MyIDCount(), 0);
    EXPECT_FALSE(reverse().isValid());

    // A reader with no controller set also reports success.
    SMSMessageManager withoutController;
    EXPECT_TRUE(withoutController.readSettingsiDevice());
}

}  // namespace
