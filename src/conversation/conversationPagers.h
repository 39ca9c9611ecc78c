#pragma once

#include "model/MessageChainGuard.h"
#include "model/MessageManager.h"
#include "model/TMessageRecord.h"

#include <QString>

#include <functional>

class messagePanelBuilderProtocol;

// The pagers: each walks the messages of one conversation along their next keys and has the
// conversation view's builder of its source lay each one out, for the window (paint target
// 0), a printout (1) or saved files (2). For saving, split mode 1 cuts the walk into calendar
// years and 2 into calendar months of the local calendar: each call is one period, and the
// caller calls again with the same walk state while a call answers true or leaves
// CurrentMessageRecordGenerated false. Every laid-out message advances the caller's section of
// the main loader's bar by one.
//
// A message dated before the period's start (a conversation's chain is not always in time
// order) ends the period, like one dated at or after its end: the builder skips both, by its
// [min, max) window, and the next call starts a period of the message's own, so no message is
// left out of every file.
//
// A walk ends at a message it has already laid out, whatever the next keys say, so that a
// damaged chain cannot keep the window on its loader.
//
// The pagers keep no state between calls. They run on the caller's worker thread; the
// dictionaries they read are kept still by the UI lock.
class conversationPagers {
public:
    using IndexListLookup = std::function<TMessageIndexRecordDictionary*(quint64 source, quint64 dbTypeMain)>;
    using RecordListLookup = std::function<TMessageRecordDictionary*(quint64 source, quint64 dbTypeMain)>;

    // The state of one walk, kept by the caller from call to call: start it empty.
    struct Walk {
        TMessageRecordPtr PreMessageRecord;
        TMessageRecordPtr CurrentMessageRecord;
        bool CurrentMessageRecordGenerated = true;
        quint64 minUnixTime = 0;
        quint64 bubbleCounter = 0;
        // The messages laid out so far: a chain that comes back to one ends the walk.
        MessageChainGuard guard;
    };

    conversationPagers(IndexListLookup indexes, RecordListLookup records, messagePanelBuilderProtocol* builder);

    bool displayOrSaveMessage_iOS_SMS(const QString& indexKey, quint64 MessageDBTypeMain, quint64 panelPaintTarget,
                                      quint64 sectionIndex, Walk& walk, qint64 splitMode);
    bool displayOrSaveMessage_Android_SMS(const QString& indexKey, quint64 MessageDBTypeMain,
                                          quint64 panelPaintTarget, quint64 sectionIndex, Walk& walk,
                                          qint64 splitMode);
    bool displayOrSaveMessage_Messenger(const QString& indexKey, quint64 MessageDBTypeMain, quint64 panelPaintTarget,
                                        quint64 sectionIndex, Walk& walk, qint64 splitMode);
    bool displayOrSaveMessage_iOS_WhatsappWABusiness(quint64 source, const QString& indexKey,
                                                     quint64 MessageDBTypeMain, quint64 panelPaintTarget,
                                                     quint64 sectionIndex, Walk& walk, qint64 splitMode);
    // Always the normal messages: the operation takes no database type.
    bool displayOrSaveMessage_Android_WhatsappWABusiness(quint64 source, const QString& indexKey,
                                                         quint64 panelPaintTarget, quint64 sectionIndex, Walk& walk,
                                                         qint64 splitMode);

    // The pager of a source (0 iOS Messages, 1 and 2 iPhone WhatsApp, 3 Messenger, 4 Android
    // messages, 5 and 6 Android WhatsApp); any other source lays nothing out and answers NO.
    bool displayOrSaveMessage(quint64 source, const QString& indexKey, quint64 MessageDBTypeMain,
                              quint64 panelPaintTarget, quint64 sectionIndex, Walk& walk, qint64 splitMode);

    // The period of a time for a split mode, in whole seconds of the local calendar: [start,
    // end) of its year (1) or month (2); any other mode gives {keep, 0}.
    struct Period {
        quint64 start = 0;
        quint64 end = 0;
    };
    static Period periodOf(double unixTime, qint64 splitMode, quint64 keepStart);

private:
    // One builder call: (index, previous, current, next, date text, period start, period end).
    using Build = std::function<bool(const TMessageIndexRecord&, const TMessageRecordPtr&, const TMessageRecordPtr&,
                                     TMessageRecordPtr&, QString&, quint64, quint64)>;
    bool walk(quint64 source, quint64 dbTypeMain, const QString& indexKey, quint64 panelPaintTarget,
              quint64 sectionIndex, Walk& walk, qint64 splitMode, const Build& build);

    IndexListLookup indexes_;
    RecordListLookup records_;
    messagePanelBuilderProtocol* builder_;
};
