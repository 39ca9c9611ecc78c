// Step 3's days at the midnight between them, through the panel: each message is listed,
// counted and saved under its own day only, also on the days the clocks change.
#include "SavePanelFixture.h"

#include "controls/SelectTableView.h"
#include "output/SaveSelectionStamps.h"
#include "output/TextFileWriter.h"
#include "output/saveWriterHost.h"
#include "output/widgets/SaveListSelectionModel.h"
#include "output/widgets/Step3ContactsModel.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimeZone>

#include <ctime>

namespace {

// Sets the process's local zone for the test's lifetime; UTC again afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* zone) { set(zone); }
    ~LocalZone() { set("UTC"); }

private:
    static void set(const char* zone) {
        qputenv("TZ", zone);
        tzset();
        // The model keeps the bounds of the last day it filed; one far from the tests' days
        // makes it work them out again in this zone.
        TMessageIndexRecord::dayOf(0);
    }
};

// The text writer over the panel's step 3, as the window hands it the conversations.
class Step3Writers : public saveWriterHost {
public:
    Step3Writers(SaveOptionController& panel, FakeSaveHost& host) : panel_(panel), host_(host) {}
    int step3ContactCount() const override { return panel_.myStep3ContactsModel()->rowCount(); }
    TMessageIndexRecordPtr step3ContactAtRow(int row) const override {
        return panel_.myStep3ContactsModel()->recordAtRow(row);
    }
    quint64 CurrentMessageSourceCopy() const override { return host_.CurrentMessageSourceCopy(); }
    quint64 CurrentDBTypeMainCopy() const override { return host_.CurrentDBTypeMainCopy(); }
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 db) const override {
        return host_.GetMessageRecordList(source, db);
    }
    QString GetContactNames(quint64, const TMessageRecord&, quint64, quint64) const override { return {}; }
    quint64 senderInfoSetting() const override { return 0; }
    void readConversationMessages(const TMessageIndexRecordPtr&, quint64, quint64) override {}
    void showLoaderNote(const QString&) override {}

private:
    SaveOptionController& panel_;
    FakeSaveHost& host_;
};

QList<int> selectedRows(SelectTableView* table) {
    return static_cast<SaveListSelectionModel*>(table->selectionModel())->selectedRowNumbers();
}

// A list's column as one line, readable in a failure message.
std::string column(SelectTableView* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->model()->index(row, column).data().toString();
    return texts.join(QStringLiteral(" | ")).toStdString();
}

std::string joined(const QStringList& texts) { return texts.join(QStringLiteral(" | ")).toStdString(); }

}  // namespace

TEST_F(SavePanel, Step3DaysEndBeforeTheNextMidnight) {
    struct Case {
        const char* name;
        const char* zone;
        QDate first;  // the day of the first message; the second day is the one after
        QStringList days;
    };
    // The second day is an ordinary one in UTC, and in Berlin the day the clocks go forward
    // (23 hours) or back (25 hours).
    const Case cases[] = {
        {"ordinary days",
         "UTC",
         QDate(2024, 6, 12),
         {"Jun 12, 2024", "Jun 13, 2024", "Jun 14, 2024", "Jun 16, 2024"}},
        {"a 23-hour day",
         "Europe/Berlin",
         QDate(2024, 3, 30),
         {"Mar 30, 2024", "Mar 31, 2024", "Apr 1, 2024", "Apr 3, 2024"}},
        {"a 25-hour day",
         "Europe/Berlin",
         QDate(2024, 10, 26),
         {"Oct 26, 2024", "Oct 27, 2024", "Oct 28, 2024", "Oct 30, 2024"}},
    };
    // Each day's messages as the rows of step 3 list them; the fourth day holds
    // none, so the last day starts after a day without messages.
    const QList<QStringList> perDay{{"morning", "last second"},
                                    {"midnight", "one second past", "late"},
                                    {"next midnight"},
                                    {"after a quiet day"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalZone zone(c.zone);
        const auto at = [&](int dayOffset, int h, int m, int s) {
            return double(QDateTime(c.first.addDays(dayOffset), QTime(h, m, s)).toSecsSinceEpoch());
        };
        host.readers[4] = std::make_shared<FixtureReader>();
        const TMessageIndexRecordPtr anna =
            host.fixture(4).addConversation("1", "Anna",
                                            {{at(0, 10, 0, 0), "morning"},
                                             {at(0, 23, 59, 59), "last second"},
                                             {at(1, 0, 0, 0), "midnight"},
                                             {at(1, 0, 0, 1), "one second past"},
                                             {at(1, 23, 59, 59), "late"},
                                             {at(2, 0, 0, 0), "next midnight"},
                                             {at(4, 0, 0, 0), "after a quiet day"}});
        openStep2(1);
        panel.NextButtonClick();
        ASSERT_TRUE(settle());

        SelectTableView* contacts = view.Step3Contacts();
        SelectTableView* days = view.Step3Days();
        SelectTableView* messages = view.Step3Messages();
        auto* daySelection = static_cast<SaveListSelectionModel*>(days->selectionModel());
        EXPECT_EQ(column(days, 1), joined(c.days));

        // Every day ticked: each message once, and the counts agree with the conversation.
        QStringList all;
        for (const QStringList& day : perDay) all << day;
        EXPECT_EQ(column(messages, 2), joined(all));
        EXPECT_EQ(view.Step3Text2()->text().toStdString(), "7 Messages Selected");
        EXPECT_EQ(anna->SelectMessageCount(), 7u);
        EXPECT_EQ(contacts->model()->index(0, 1).data().toString().toStdString(), "7");
        EXPECT_EQ(contacts->model()->index(0, 2).data().toString().toStdString(), "7");

        // One day ticked: its own messages only, the midnight one with the day it starts.
        for (int row = 0; row < int(perDay.size()); ++row) {
            SCOPED_TRACE(row);
            daySelection->selectRows({row});
            panel.Step3DaysClick();
            EXPECT_EQ(column(messages, 2), joined(perDay[row]));
            EXPECT_EQ(selectedRows(messages).size(), perDay[row].size());
            EXPECT_EQ(anna->SelectMessageCount(), quint64(perDay[row].size()));
        }
        if (QString::fromLatin1(c.zone) == QLatin1String("UTC")) {
            daySelection->selectRows({1});
            panel.Step3DaysClick();
            EXPECT_EQ(column(messages, 1),
                      "Jun 13, 2024 00:00:00 | Jun 13, 2024 00:00:01 | Jun 13, 2024 23:59:59");
        }

        // Only the day before ticked: the midnight message is not saved.
        daySelection->selectRows({0});
        panel.Step3DaysClick();
        render(QStringLiteral("step3-midnight-%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
        EXPECT_EQ(view.Step3Text2()->text().toStdString(), "2 Messages Selected");
        QTemporaryDir out;
        Step3Writers writers(panel, host);
        TextFileWriter writer(writers);
        const TextFileWriter::Result result = writer.run(out.path());
        ASSERT_EQ(result.files.size(), 1);
        QFile file(result.files.first());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString saved = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(saved.contains("\nmorning\n") && saved.contains("\nlast second\n"))
            << saved.toStdString();
        for (const char* later : {"midnight", "one second past", "late", "after a quiet day"})
            EXPECT_FALSE(saved.contains(QStringLiteral("\n%1\n").arg(QLatin1String(later)))) << later;
    }
}
