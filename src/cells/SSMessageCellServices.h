#pragma once

#include "model/MessageManager.h"
#include "model/TMessageRecord.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

class QPainter;

// What the row cells use of the conversation view controller (edit mode, print font
// offset, colour sets, the bubble image cache) and, through it, of the main window
// controller (records, names, attachments). The conversation view controller implements
// it; cells hold a pointer to it, never own it.
//
// Keeping the contract here lets the cells library stay below the conversation library:
// the cells never include the controller, the controller hands itself to every cell it
// makes. Main thread, except where said.
class SSMessageCellServices {
public:
    virtual ~SSMessageCellServices() = default;

    // ---- conversation view controller ----
    virtual bool edit() const = 0;
    // Points added to every font size while printing; 0 otherwise. Any thread.
    virtual double printFontSizeOffset() const = 0;
    // The colour of a colour set ("bc.i.n" ...) of a style ("s1", "s2"); invalid when absent.
    virtual QColor getBubbleColorFrom(const QString& style, const QString& bubbleStyleType) const = 0;
    virtual QString getBubbleConfigKey(const QColor& fillColor, const QColor& borderColor, const QColor& backColor,
                                       quint64 tail, bool hideTail, const TMessageRecord* record,
                                       QSizeF resolution, double cornerRadius) const = 0;
    virtual bool hasBubbleConfig(const QString& key) const = 0;
    virtual void setupBubblesConfig(const QColor& fillColor, const QColor& borderColor, const QColor& backColor,
                                    quint64 tail, bool hideTail, const TMessageRecord* record, QSizeF resolution,
                                    QSizeF bubbleSize, double cornerRadius) = 0;
    // NO, painting nothing, when there is no entry under the key.
    virtual bool drawBubbleConfig(QPainter& painter, const QString& key, const QRectF& destRect) const = 0;
    virtual QColor getWhiteColor() const = 0;
    // The slice rectangles of the image-theme information pill; zero before the theme loads.
    virtual std::array<QRectF, 9> rectMessageCellInfo() const = 0;

    // ---- main window controller ----
    // The record dictionary of a source's reader; none for an unknown source.
    virtual TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) const = 0;
    virtual QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                    quint64 lengthLimit) const = 0;
    virtual bool GetAttachmentRecord(quint64 source, const QString& key, TAttachmentRecordPtr& result) const = 0;
    // Makes or finds the preview picture of an attachment; its path in previewSmallPath.
    virtual bool loadAttachmentPreview(const QString& sourcePath, const QString& destPath, const QString& mime,
                                       QString& previewSmallPath, double resolution) = 0;

    // ---- iOS Messages (defaults answer "nothing there") ----
    // Finds an iOS Messages attachment by key in the domain ("MediaDomain"): its record, the
    // file to read now (path) and its place in the working folder (destPath, also the base
    // name of its previews). NO when the key is unknown or no file is there.
    virtual bool loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record,
                                      QString& path, QString& destPath) {
        Q_UNUSED(domain);
        Q_UNUSED(key);
        record.reset();
        path.clear();
        destPath.clear();
        return false;
    }
    // The message source on screen.
    virtual quint64 CurrentMessageSourceDisplay() const { return 0; }
    // The older look's bubble slices (slice 1 to 9) and their rectangles; empty before the
    // theme loads.
    virtual std::array<QRectF, 9> rectMessageCellSMS(bool outgoing) const {
        Q_UNUSED(outgoing);
        return {};
    }
    virtual QImage bubbleSliceSMS(bool outgoing, int slice, bool pressed, bool iMessage) const {
        Q_UNUSED(outgoing);
        Q_UNUSED(slice);
        Q_UNUSED(pressed);
        Q_UNUSED(iMessage);
        return {};
    }
    // The other sources' loaders of the main controller, as above. NO, with nothing found, where
    // the host has no such source.
    virtual bool loadAttachmentiOSWhatsApp(quint64 /*source*/, const QString& /*key*/, bool /*fullOrThumb*/,
                                           TAttachmentRecordPtr& /*mediaItemRecord*/, QString& /*path*/,
                                           QString& /*destPath*/) {
        return false;
    }
    virtual bool loadAttachmentAndroidWhatsApp(quint64 /*source*/, const QString& /*key*/,
                                               TAttachmentRecordPtr& /*WhatsAppAndroidMessageMedia*/,
                                               QString& /*path*/, QString& /*destPath*/) {
        return false;
    }
    virtual bool loadAttachmentMessenger(const QString& /*key*/, TAttachmentRecordPtr& /*record*/,
                                         QString& /*destPath*/) {
        return false;
    }

    // ---- WhatsApp (defaults answer "nothing there") ----
    // The colour of a message's sender, or with inReply of the quoted message's author; grey
    // where the source has none.
    virtual QColor GetContactColor(quint64 /*source*/, bool /*inReply*/, const TMessageRecord& /*record*/) const {
        return QColor(128, 128, 128);
    }
    // The conversations of a source's reader; none for an unknown source.
    virtual const TMessageIndexRecordDictionary* GetMessageIndexList(quint64 /*source*/,
                                                                     quint64 /*dbTypeMain*/) const {
        return nullptr;
    }
    // The owner address of an index of a source's reader; empty when unknown.
    virtual QString GetMyID(quint64 /*source*/, qint64 /*index*/) const { return {}; }
    // The name of a WhatsApp address (JID) as the source's reader knows it; empty when unknown.
    virtual QString GetContactNamesFrom(quint64 /*source*/, const QString& /*jid*/, quint64 /*formats*/,
                                        quint64 /*lengthLimit*/) const {
        return {};
    }
    // A quoted message's author as the source's reader names it from the message's side.
    virtual QString GetContactNameFromJID(quint64 source, const TMessageRecord& /*record*/, const QString& jid,
                                          quint64 formats, quint64 lengthLimit) const {
        return GetContactNamesFrom(source, jid, formats, lengthLimit);
    }
    // The older WhatsApp look's strips ("whatsappin", "whatsappout", "whatsapparrowin",
    // "whatsapparrowout", "whatsappreplyin", "whatsappreplyout") and the slice rectangles of
    // their first look ("in", "out", "arrowin", "arrowout", "reply"); empty before the theme
    // loads.
    virtual QImage whatsAppThemeImage(const QString& /*name*/) const { return {}; }
    virtual std::array<QRectF, 9> whatsAppThemeSlices(const QString& /*name*/) const { return {}; }
};
