#pragma once

#include "model/TMessageIndexRecord.h"
#include "model/TMessageRecord.h"

#include <QString>

// The conversation view's row builders as the pagers call them: one per message source.
// Each lays out the rows of the current record for the paint target (0 the window, 1 a
// printout, 2 saved files) unless the record is to be skipped (among other rules, a record
// whose time lies outside [minUnixTime, maxUnixTime) when both are non-zero), hands back the
// record stored under the current record's next key and answers whether there is one. The
// WhatsApp builders also read and update the date text of the previous message.
//
// The builders are called on the pager's worker thread and make their rows on the main thread
// themselves; clear() and reloadData() may be called from any thread.
class messagePanelBuilderProtocol {
public:
    virtual ~messagePanelBuilderProtocol() = default;

    virtual void clear() = 0;
    // The bubble table shows the rows laid out since the last clear.
    virtual void reloadData() = 0;

    virtual bool GenerateMessagePaneliOSSMS(const TMessageIndexRecord& index, const TMessageRecordPtr& preMessageRecord,
                                            const TMessageRecordPtr& messageRecord,
                                            TMessageRecordPtr& nextMessageRecord, quint64 panelPaintTarget,
                                            quint64 minUnixTime, quint64 maxUnixTime) = 0;
    virtual bool GenerateMessagePanelAndroidSMS(const TMessageIndexRecord& index,
                                                const TMessageRecordPtr& preMessageRecord,
                                                const TMessageRecordPtr& messageRecord,
                                                TMessageRecordPtr& nextMessageRecord, quint64 panelPaintTarget,
                                                quint64 minUnixTime, quint64 maxUnixTime) = 0;
    virtual bool GenerateMessagePanelMessenger(const TMessageIndexRecord& index,
                                               const TMessageRecordPtr& preMessageRecord,
                                               const TMessageRecordPtr& messageRecord,
                                               TMessageRecordPtr& nextMessageRecord, quint64 panelPaintTarget,
                                               quint64 minUnixTime, quint64 maxUnixTime) = 0;
    virtual bool GenerateMessagePaneliOSWhatsAppWABusiness(quint64 source, const TMessageIndexRecord& index,
                                                           const TMessageRecordPtr& preMessageRecord,
                                                           const TMessageRecordPtr& messageRecord,
                                                           TMessageRecordPtr& nextMessageRecord,
                                                           quint64 panelPaintTarget, QString& DateStringPreMessage,
                                                           quint64 minUnixTime, quint64 maxUnixTime) = 0;
    virtual bool GenerateMessagePanelAndroidWhatsAppWABusiness(quint64 source, const TMessageIndexRecord& index,
                                                               const TMessageRecordPtr& preMessageRecord,
                                                               const TMessageRecordPtr& messageRecord,
                                                               TMessageRecordPtr& nextMessageRecord,
                                                               quint64 panelPaintTarget, QString& DateStringPreMessage,
                                                               quint64 minUnixTime, quint64 maxUnixTime) = 0;
};
