/*
 * Lays out Android text conversations as the save flow would. Messages are kept both in the
 * fixture's dictionaries, which conversationPagers reads, and in the reader that the
 * ReaderViewHost serves. The pagers build rows through Builder, which passes only Android panels
 * on to an offscreen SSMessageViewController sized to A4's printable width, and pager() wraps that
 * call as a PdfConversationWriter::Pager. Members are built in declaration order, so controller
 * exists before builder holds it, and builder, indexes and records exist before the pagers capture
 * them.
 */
#pragma once

#include "ConversationFixture.h"

#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageViewController.h"
#include "conversation/conversationPagers.h"
#include "conversation/messagePanelBuilderProtocol.h"
#include "model/MessageCodes.h"
#include "output/PdfConversationWriter.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>

// Android conversations of plain texts at chosen times, laid out by the real pagers into an
// offscreen message view controller at the printable width of A4, as the save flow does.
class SavedConversationFixture {
public:
    // The reader is given its source and handed to the host in printing mode, and the controller
    // gets the host before its Android settings are applied.
    SavedConversationFixture() {
        reader->setMessageSource(MessageSourceCode::AndroidMessages);
        host.setReader(MessageSourceCode::AndroidMessages, reader);
        host.setPrinting(true);
        controller.setHost(&host);
        controller.ApplySettings_AndroidSMS();
    }

    // With the default time, a date alone gives noon UTC, in seconds.
    static quint64 utc(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
        return quint64(QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::utc()).toSecsSinceEpoch());
    }

    // A conversation named name of texts at the given times; selected false leaves every
    // message unselected in the save panel.
    TMessageIndexRecordPtr conversation(const QString& name,
                                        const std::vector<std::pair<quint64, QString>>& texts,
                                        bool selected = true) {
        // Keys run c1, c2, and so on, because indexes grows only after the conversation is built;
        // two conversations with the same name still differ.
        auto index = std::make_shared<TMessageIndexRecord>();
        index->setKey(QStringLiteral("c%1").arg(indexes.size() + 1));
        index->setMessageSource(MessageSourceCode::AndroidMessages);
        index->setDisplayName(name);
        // Only the conversation's minimum stamp is raised, since no record is stamped here.
        if (!selected) index->setSelectVersionMin_Message(2);
        TMessageRecordPtr last;
        for (const auto& [time, text] : texts) {
            auto record = std::make_shared<TMessageRecord>();
            // Numbers run across the whole fixture: after a three-message conversation, the next
            // conversation's first message is m4, and its ROWID is 4.
            record->setKey(QStringLiteral("%1-m%2").arg(index->Key()).arg(records.size() + 1));
            record->setROWID(QString::number(records.size() + 1));
            record->setUnixTime(double(time), double(time) + 1);
            // Direction alternates by the fixture-wide count, starting with Received, so a new
            // conversation may begin with Sent.
            record->setDirection(records.size() % 2 ? DirectionCode::Sent : DirectionCode::Received);
            record->setMessageType(MessageTypeCode::Text);
            record->setMSG(text);
            record->setMessageIndexRecordKey(index->Key());
            records.insert(record->Key(), record);
            // Stored twice: records feeds the pagers, and the reader feeds whatever goes through
            // the host.
            reader->AddMessageRecord(record);
            // The first message becomes the conversation's start; each later one hangs off the
            // previous one's next key, and the last one has no next.
            if (last)
                last->setNextMessageRecordKey(record->Key());
            else
                index->setFirstMessageRecordKey(record->Key());
            last = record;
        }
        indexes.insert(index->Key(), index);
        return index;
    }

    PdfConversationWriter::Pager pager() {
        // Captures this, so the returned pager must not outlive the fixture; it forwards the
        // conversation's key, the walk and the split mode.
        return [this](const TMessageIndexRecordPtr& c, conversationPagers::Walk& walk, qint64 splitMode) {
            return pagers.displayOrSaveMessage_Android_SMS(c->Key(), 0, 2, 1, walk, splitMode);
        };
    }

    // The builders as the window's adapter offers them, for Android messages only.
    class Builder : public messagePanelBuilderProtocol {
    public:
        // Holds the controller by reference, and its view is as wide as the page.
        Builder(SSMessageViewController& controller, double width) : controller_(controller), view_(width) {}
        void clear() override { controller_.clear(); }
        void reloadData() override {}
        // Every non-Android builder returns false and builds nothing, so only Android
        // conversations lay out.
        bool GenerateMessagePaneliOSSMS(const TMessageIndexRecord&, const TMessageRecordPtr&,
                                        const TMessageRecordPtr&, TMessageRecordPtr&, quint64, quint64,
                                        quint64) override {
            return false;
        }
        bool GenerateMessagePanelAndroidSMS(const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
                                            const TMessageRecordPtr& cur, TMessageRecordPtr& next,
                                            quint64 target, quint64 min, quint64 max) override {
            // Passes the page-wide view, so panels are measured against the printable width.
            return controller_.GenerateMessagePanelAndroidSMS(index, pre, cur, next, target, &view_, min,
                                                              max);
        }
        bool GenerateMessagePanelMessenger(const TMessageIndexRecord&, const TMessageRecordPtr&,
                                           const TMessageRecordPtr&, TMessageRecordPtr&, quint64, quint64,
                                           quint64) override {
            return false;
        }
        bool GenerateMessagePaneliOSWhatsAppWABusiness(quint64, const TMessageIndexRecord&,
                                                       const TMessageRecordPtr&, const TMessageRecordPtr&,
                                                       TMessageRecordPtr&, quint64, QString&, quint64,
                                                       quint64) override {
            return false;
        }
        bool GenerateMessagePanelAndroidWhatsAppWABusiness(quint64, const TMessageIndexRecord&,
                                                           const TMessageRecordPtr&, const TMessageRecordPtr&,
                                                           TMessageRecordPtr&, quint64, QString&, quint64,
                                                           quint64) override {
            return false;
        }

    private:
        class PageView : public SSMessageControlView {
        public:
            explicit PageView(double width) : width_(width) {}
            // Only the width matters; the height is zero.
            QRectF bounds() const override { return {0, 0, width_, 0}; }

        private:
            double width_;
        };
        SSMessageViewController& controller_;
        PageView view_;
    };

    std::shared_ptr<ConversationFixture::FixtureReader> reader =
        std::make_shared<ConversationFixture::FixtureReader>();
    ReaderViewHost host;
    SSMessageViewController controller;
    TMessageIndexRecordDictionary indexes;
    TMessageRecordDictionary records;
    Builder builder{controller, PdfConversationWriter::printableWidth(QPageSize(QPageSize::A4))};
    // Both lookups ignore their arguments and always return this fixture's dictionaries.
    conversationPagers pagers{[this](quint64, quint64) { return &indexes; },
                              [this](quint64, quint64) { return &records; }, &builder};
};
