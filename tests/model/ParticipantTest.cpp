/*
 * Tests the contact records: initials taken from first and last names, the picture chosen for a
 * person, the display name an account builds from its person under flags and a display-order
 * setting, and address access and copying. Two local builders make a person from name parts and an
 * account holding addresses and an optional person. The name test changes a setting in the shared
 * commonController store and clears it at the end, so later tests see the default order.
 */
#include "model/TMessageAccountRecord.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// Name parts not passed default to empty strings, so person("", "") is wholly nameless.
TMessagePersonRecordPtr person(const char* first, const char* last, const char* nick = "", const char* full = "",
                               const char* org = "") {
    auto p = std::make_shared<TMessagePersonRecord>();
    p->setFirstName(QString::fromUtf8(first));
    p->setLastName(QString::fromUtf8(last));
    p->setNickName(QString::fromUtf8(nick));
    p->setFullName(QString::fromUtf8(full));
    p->setOrganization(QString::fromUtf8(org));
    return p;
}

// Every account gets the same key "k"; a null person makes an account with addresses only.
TMessageAccountRecordPtr account(TMessagePersonRecordPtr p, std::initializer_list<const char*> addresses) {
    auto a = std::make_shared<TMessageAccountRecord>();
    a->setKey(QStringLiteral("k"));
    for (const char* address : addresses) a->addAddress(QString::fromUtf8(address));
    a->setABPersonRecord(std::move(p));
    return a;
}

}  // namespace

// Expected initials count whole characters: "e" with a combining accent keeps both code points,
// and an emoji outside the Basic Multilingual Plane keeps both UTF-16 units.
TEST(TMessagePersonRecord, Initials) {
    struct Case {
        const char* first;
        const char* last;
        const char* initials;
    } cases[] = {
        {"John", "Smith", "JS"},
        {"", "Smith", "S"},
        {"anna", "", "A"},
        {"Taro", "山田", "山"},          // a wide family-name character stands alone
        {"太郎", "Smith", "太"},         // else a wide given-name character
        {"e\u0301mile", "zola", "E\u0301Z"},  // a combining mark stays with its letter
        {"\U0001F600x", "", "\U0001F600"},      // never half a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TMessagePersonRecord::initialsFor(QString::fromUtf8(c.first), QString::fromUtf8(c.last)),
                  QString::fromUtf8(c.initials))
            << c.first << " " << c.last;
    }
}

TEST(TMessagePersonRecord, DefaultPictureDependsOnTheNameAndIsACopy) {
    QString initials = QStringLiteral("unchanged");
    // A nameless person still gets a non-null default picture and leaves the initials argument as
    // it was, while a named one writes "JS" into it.
    const QImage nameless = person("", "")->getIconSMSDefault(&initials);
    EXPECT_FALSE(nameless.isNull());
    EXPECT_EQ(initials, QStringLiteral("unchanged"));

    QImage named = person("John", "Smith")->getIcon(&initials);
    EXPECT_EQ(initials, QStringLiteral("JS"));
    ASSERT_FALSE(named.isNull());
    named.fill(Qt::red);  // drawing on it must not change the cached image
    // The default picture must be handed out as its own copy: filling the returned image red
    // leaves pixel (40, 40) of the cached resource unchanged.
    const QImage cached = commonController::sharedInstance().getResourceByKey(QStringLiteral("png-smscontact2.2x"));
    EXPECT_NE(cached.pixelColor(40, 40), QColor(Qt::red));
}

TEST(TMessagePersonRecord, OwnPictureWinsAndKeepsTheInitials) {
    QImage own(4, 4, QImage::Format_RGB32);
    own.fill(Qt::blue);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        own.save(&buffer, "PNG");
    }
    auto p = person("Ann", "Lee");
    // A stored PNG is decoded and returned at its own 4x4 size, and the initials argument is not
    // written when the person has a picture of its own.
    p->seticon(png);
    QString initials = QStringLiteral("keep");
    const QImage icon = p->getIcon(&initials);
    EXPECT_EQ(icon.size(), QSize(4, 4));
    EXPECT_EQ(initials, QStringLiteral("keep"));
}

// Flag 1 appends the addresses in brackets after a name, but gives bare addresses when there is no
// name and no brackets when there are no addresses; flag 4 gives the addresses instead of the
// name. An organization stands in for missing names, a full name wins over first and last, and
// reverse order puts the last name first unless a nickname is set.
TEST(TMessageAccountRecord, ContactNames) {
    auto& store = commonController::sharedInstance();
    struct Case {
        TMessageAccountRecordPtr account;
        quint64 flags;
        bool reverse;
        const char* name;
    } cases[] = {
        {account(nullptr, {"+1555", "+1666"}), 0, false, "+1555+1666"},
        {account(person("Ann", ""), {"+1555", "+1666"}), 1, false, "Ann(+1555+1666)"},
        {account(person("", "", "", "", "Acme"), {"+1"}), 0, false, "Acme"},
        {account(person("", "", "", "", "Acme"), {"+1"}), 1, false, "Acme(+1)"},
        {account(person("", ""), {"+1"}), 1, false, "+1"},  // nothing at all: addresses, no brackets
        {account(person("John", "Smith"), {"+1"}), 0, false, "John Smith"},
        {account(person("John", "Smith"), {"+1"}), 0, true, "Smith John"},
        {account(person("John", "Smith", "Jack"), {"+1"}), 0, true, "Jack"},
        {account(person("John", "Smith", "", "J. Smith"), {"+1"}), 0, false, "J. Smith"},
        {account(person("John", "Smith"), {"+1"}), 4, false, "+1"},
        {account(person("John", "Smith"), {}), 1, false, "John Smith"},
    };
    for (const auto& c : cases) {
        // An integer 1 turns reverse order on and a null QVariant clears the setting.
        store.setVar(QStringLiteral("DisplayNameOrderReverseIniDeviceSettings"), c.reverse ? 1 : QVariant());
        EXPECT_EQ(c.account->getContactName(c.flags, 0), QString::fromUtf8(c.name)) << c.name;
    }
    store.setVar(QStringLiteral("DisplayNameOrderReverseIniDeviceSettings"), QVariant());

    auto added = account(person("A", "B"), {"+1"});
    added->setAppAdd(true);
    // An account marked as app-added gives an empty name under flag 16, but its usual name without
    // it.
    EXPECT_TRUE(added->getContactName(16, 0).isEmpty());
    EXPECT_EQ(added->getContactName(0, 0), QStringLiteral("A B"));
}

TEST(TMessageAccountRecord, AddressesAndCopies) {
    auto a = account(person("Ann", "Lee"), {"+1555", "+1666"});
    // getAddresses takes an index: an out-of-range index gives empty text, and kAllAddresses joins
    // all addresses with no separator.
    EXPECT_EQ(a->getAddresses(0), QStringLiteral("+1555"));
    EXPECT_EQ(a->getAddresses(1), QStringLiteral("+1666"));
    EXPECT_TRUE(a->getAddresses(5).isEmpty());
    EXPECT_EQ(a->getAddresses(TMessageAccountRecord::kAllAddresses), QStringLiteral("+1555+1666"));
    a->addAddress(QString());  // absent: ignored
    EXPECT_EQ(a->Addresses().size(), 2);

    // The copy is deep: adding an address or renaming the copy's person leaves the original
    // unchanged, and a person differing only in last name is not the same.
    const auto c = a->copy();
    c->addAddress(QStringLiteral("+1777"));
    c->ABPersonRecord()->setFirstName(QStringLiteral("Changed"));
    EXPECT_EQ(a->Addresses().size(), 2);
    EXPECT_EQ(a->ABPersonRecord()->FirstName(), QStringLiteral("Ann"));
    EXPECT_TRUE(a->ABPersonRecord()->isSame(*person("Ann", "Lee")));
    EXPECT_FALSE(a->ABPersonRecord()->isSame(*person("Ann", "Leigh")));
}
