#include "panels/ContactListGridModel.h"
#include "panels/ContactSearch.h"
#include "panels/SearchCellTexts.h"
#include "panels/SearchTextRules.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

namespace {

TMessageAccountRecordPtr participant(const QString& key, const QStringList& addresses,
                                     const QString& firstName = {}, bool appAdd = false) {
    auto account = std::make_shared<TMessageAccountRecord>();
    account->setKey(key);
    account->setAddresses(addresses);
    account->setAppAdd(appAdd);
    if (!firstName.isEmpty()) {
        auto person = std::make_shared<TMessagePersonRecord>();
        person->setFirstName(firstName);
        account->setABPersonRecord(person);
    }
    return account;
}

// A conversation with one text message unless `withMessages` is false.
TMessageIndexRecordPtr conversation(const QString& key, const QString& name,
                                    const QList<TMessageAccountRecordPtr>& participants,
                                    bool withMessages = true) {
    auto c = std::make_shared<TMessageIndexRecord>();
    c->setKey(key);
    c->setDisplayName(name);
    c->setUnixTime(1700000000);
    if (withMessages) c->IncMessageCount(2);
    for (const auto& p : participants) c->AddAccountRecord(p);
    return c;
}

}  // namespace

// The word-mode rules as a table: only spaces, a double space, and the whole text.
TEST(SearchTextRules, MessageTextAndContactWords) {
    struct Case {
        QString text;
        bool wordMode;
        QString message;
        QStringList words;
    };
    const Case cases[] = {
        {"   ", true, "%%", {"", ""}},
        {"ann  lee", true, "ann%%lee", {"ann", "lee"}},
        {"ann     lee", true, "ann%%lee", {"ann", "lee"}},
        {"red car", true, "red%%car", {"red", "car"}},
        {"ann  lee", false, "ann  lee", {"ann  lee"}},
        {" ann", true, "%%ann", {"", "ann"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchTextRules::messageSearchText(c.text, c.wordMode), c.message) << c.text.toStdString();
        EXPECT_EQ(SearchTextRules::contactSearchWords(c.text, c.wordMode), c.words) << c.text.toStdString();
    }
}

// Names are compared without case, addresses with it; empty words match nothing; a
// conversation without messages of types 2 to 512 that is already read is never a hit.
TEST(ContactSearch, WhatMakesAHit) {
    TMessageIndexRecordDictionary conversations;
    conversations.insert("c1", conversation("c1", "ANNA", {}));
    conversations.insert("c2", conversation("c2", "", {participant("p2", {"+1555"}, "Ann")}));
    conversations.insert("c3", conversation("c3", "", {participant("p3", {"Ann.Lee@example.com"})}));
    conversations.insert("c4", conversation("c4", "Anne", {}, false));
    auto unread = conversation("c5", "Ann Unread", {}, false);
    unread->setReadMessageStatus(1);
    conversations.insert("c5", unread);

    TSearchResultDictionary results;
    results.insert("0", {{"messageindexrecordkey", "stale"}});
    ASSERT_TRUE(ContactSearch::SearchContact({"ann"}, &conversations, results));
    QStringList keys;
    for (qsizetype i = 0; i < results.size(); ++i)
        keys << results.value(QString::number(i)).value("messageindexrecordkey").toString();
    EXPECT_EQ(keys, (QStringList{"c1", "c2", "c5"}));
    EXPECT_EQ(results.value("0").value("unixtime").toDouble(), 1700000000.0);

    // The address matches when its case is typed.
    ASSERT_TRUE(ContactSearch::SearchContact({"x", "Ann.Lee"}, &conversations, results));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.value("0").value("messageindexrecordkey").toString(), "c3");

    // Only empty words (a text of spaces in word mode): nothing.
    ASSERT_TRUE(ContactSearch::SearchContact({"", ""}, &conversations, results));
    EXPECT_TRUE(results.isEmpty());

    results.insert("0", {{"messageindexrecordkey", "stale"}});
    EXPECT_FALSE(ContactSearch::SearchContact({"ann"}, nullptr, results));
    EXPECT_TRUE(results.isEmpty());
}

// Message cells: the conversation name, the text cut to 36 characters, the date; a hit
// whose record is not loaded shows three empty cells, unless the reader reads
// conversations first, when the hit's own conversation key and text are shown.
TEST(SearchCellTexts, MessageAndContactCells) {
    TMessageIndexRecordDictionary conversations;
    conversations.insert("c1", conversation("c1", "Ann", {}));
    TMessageRecordDictionary records;
    const QString text36 = QString(36, QLatin1Char('a'));
    const QString text37 = QString(36, QLatin1Char('b')) + QLatin1Char('c');
    for (const auto& [key, text] : {std::pair{QString("r36"), text36}, std::pair{QString("r37"), text37}}) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(key);
        record->setMSG(text);
        record->setMessageIndexRecordKey("c1");
        records.insert(key, record);
    }
    TSearchResultDictionary results;
    results.insert("0", {{"messagerecordkey", "r36"}, {"unixtime", 1700000000.75}});
    results.insert("1", {{"messagerecordkey", "r37"}, {"unixtime", 1700000000.0}});
    results.insert("2", {{"messagerecordkey", "missing"}, {"unixtime", 1700000000.0}});
    results.insert("3", {{"messageindexrecordkey", "c1"}, {"unixtime", 1700000000.0}});
    SearchCellTexts::Source source{&records, &conversations, false};

    const QString date = QLocale::system().toString(QDateTime::fromSecsSinceEpoch(1700000000),
                                                    QStringLiteral("MMM d, yyyy HH:mm:ss"));
    auto row = [&](const QString& table, qint64 r, int columns) {
        QStringList cells;
        for (int c = 1; c <= columns; ++c)
            cells << SearchCellTexts::cellText(table, QString::number(c), r, results, source);
        return cells;
    };
    EXPECT_EQ(row("message", 0, 4), (QStringList{"Ann", text36, date, ""}));
    EXPECT_EQ(row("message", 1, 3), (QStringList{"Ann", QString(36, QLatin1Char('b')), date}));
    EXPECT_EQ(row("message", 2, 3), (QStringList{"", "", ""}));
    EXPECT_EQ(row("message", 3, 3), (QStringList{"", "", ""}));  // no record key
    EXPECT_EQ(row("message", 9, 3), (QStringList{"", "", ""}));  // no entry
    EXPECT_EQ(row("contact", 3, 2), (QStringList{"Ann", date}));
    EXPECT_EQ(row("contact", 0, 2), (QStringList{"", ""}));
    EXPECT_EQ(date, QStringLiteral("Nov 14, 2023 22:13:20"));  // TZ=UTC, C locale

    // Conversations first: the entry carries the conversation and the stored text.
    results.insert("4", {{"messagerecordkey", "unloaded"},
                         {"messageindexrecordkey", "c1"},
                         {"content", text37},
                         {"unixtime", 1700000000.0}});
    source.conversationFirst = true;
    EXPECT_EQ(row("message", 4, 3), (QStringList{"Ann", QString(36, QLatin1Char('b')), date}));
}

namespace {

ContactListGridModel::Rows rowsOf(const QList<TMessageAccountRecordPtr>& participants, quint64 source = 0,
                                  const QString& owner = {}, qint64 indexType = 1) {
    auto c = conversation("c", "", participants);
    c->setIndexType(indexType);
    return ContactListGridModel::buildRows(*c, source, owner);
}

QStringList keysOf(const ContactListGridModel::Rows& rows) {
    QStringList keys;
    for (const auto& row : rows) keys << row.first + "=" + row.second;
    return keys;
}

}  // namespace

// The participant rows: one per address text, the later participant winning unless it was
// added by the app, a name when there is no address, the Messenger owner left out once.
TEST(ContactListGridModel, RowRules) {
    EXPECT_EQ(keysOf(rowsOf({participant("a", {"+1555"}), participant("b", {"+1555"})})),
              QStringList{"+1555=b"});
    EXPECT_EQ(keysOf(rowsOf({participant("a", {"+1555"}), participant("b", {"+1555"}, {}, true)})),
              QStringList{"+1555=a"});
    EXPECT_EQ(keysOf(rowsOf({participant("a", {}, "Ann"), participant("b", {})})), QStringList{"Ann=a"});
    EXPECT_EQ(keysOf(rowsOf({participant("me", {"id1"}, "Owner"), participant("x", {"id2"}, "Owner"),
                             participant("y", {"id3"}, "Bob")},
                            3, "Owner")),
              (QStringList{"id2=x", "id3=y"}));
    // Without an owner identity nobody is left out.
    EXPECT_EQ(rowsOf({participant("me", {"id1"}, "Owner")}, 3, {}).size(), 1);
}

// "Removed" shows only for an app-added participant of a group; the rows follow the
// conversation selected when they are built.
TEST(ContactListGridModel, CellsAndSelection) {
    auto group =
        conversation("g", "", {participant("a", {"+1"}, "Ann", true), participant("b", {"+2"}, "Bob")});
    group->setIndexType(2);
    ContactListGridModel model;
    ContactListGridModel::Selection selection{0, group, {}};
    model.setSelectionProvider([&] { return selection; });
    ASSERT_EQ(model.reloadRows(), 2);
    EXPECT_EQ(model.cellText("1", 0), "Ann");
    EXPECT_EQ(model.cellText("2", 0), "+1");
    EXPECT_EQ(model.cellText("3", 0), "Removed");
    EXPECT_EQ(model.cellText("3", 1), "");
    group->setIndexType(1);
    EXPECT_EQ(model.cellText("3", 0), "");

    selection.conversation = nullptr;
    EXPECT_EQ(model.reloadRows(), 0);
    EXPECT_EQ(model.rowCount(), 2);  // the rows stay as they were
    EXPECT_EQ(model.cellText("1", 0), "");
}
