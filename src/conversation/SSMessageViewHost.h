#pragma once

#include "model/MessageManager.h"
#include "model/TMessageRecord.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

// What the conversation view uses of the main window controller: the readers' records,
// names and attachments, the printing state and the save panel's choices, and the facts
// of the current source. The main window controller answers it; tests, tools and the
// benchmark use ReaderViewHost over readers of their own.
//
// Record, name and attachment look-ups may be called from a builder's thread while the
// reader is not being filled; the rest is asked on the main thread.
class SSMessageViewHost {
public:
    struct AndroidInfo {
        QString DefaultSMSApp;  // lower case
        QString DefaultSMSAppVersion;
        QString Brand;  // lower case
        quint64 BuildVersion = 0;
    };

    virtual ~SSMessageViewHost() = default;

    virtual TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) const = 0;
    virtual QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                    quint64 lengthLimit) const = 0;
    virtual bool GetAttachmentRecord(quint64 source, const QString& key, TAttachmentRecordPtr& result) const = 0;
    virtual bool loadAttachmentPreview(const QString& sourcePath, const QString& destPath, const QString& mime,
                                       QString& previewSmallPath, double resolution) = 0;
    // The attachment loaders of the main controller: path is the file to read now, destPath its
    // place in the working folder (the base name of its previews). NO, with nothing found,
    // where the host has no such source.
    virtual bool loadAttachmentiOSSMS(const QString& /*domain*/, const QString& /*key*/,
                                      TAttachmentRecordPtr& record, QString& path, QString& destPath) {
        record.reset();
        path.clear();
        destPath.clear();
        return false;
    }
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

    // The owner identity of an index of a source's reader; empty when unknown.
    virtual QString GetMyID(quint64 source, qint64 index) const {
        Q_UNUSED(source);
        Q_UNUSED(index);
        return {};
    }

    // WhatsApp: the sender's (or quoted author's) colour, grey where the source has none; the
    // conversations of a source; a WhatsApp address's name as the source's reader knows it.
    virtual QColor GetContactColor(quint64 /*source*/, bool /*inReply*/, const TMessageRecord& /*record*/) const {
        return QColor(128, 128, 128);
    }
    virtual const TMessageIndexRecordDictionary* GetMessageIndexList(quint64 /*source*/,
                                                                     quint64 /*dbTypeMain*/) const {
        return nullptr;
    }
    virtual QString GetContactNamesFrom(quint64 /*source*/, const QString& /*jid*/, quint64 /*formats*/,
                                        quint64 /*lengthLimit*/) const {
        return {};
    }
    // A quoted message's author as the source's reader names it from the message's side.
    virtual QString GetContactNameFromJID(quint64 source, const TMessageRecord& /*record*/, const QString& jid,
                                          quint64 formats, quint64 lengthLimit) const {
        return GetContactNamesFrom(source, jid, formats, lengthLimit);
    }

    // Main thread.
    // The message source on screen (0 iOS Messages ... 6 Android WhatsApp Business).
    virtual quint64 CurrentMessageSourceDisplay() const { return 0; }
    virtual bool isPrinting() const = 0;
    // The save panel's PDF font-size slider position (0 to 3).
    virtual int pdfFontSizeSliderPosition() const = 0;
    // The save panel's ignore-attachments box (1 checked).
    virtual int ignoreMMSButtonState() const = 0;
    // The history row type of the selected source (8 an archive, 9 an Android phone ...).
    virtual quint64 getCurrentSource() const = 0;
    virtual AndroidInfo GetCurrentAndroidInfo() const = 0;
    // The device description of the archive being shown; empty when none.
    virtual QVariantMap currentArchiveDeviceInfo() const = 0;
    // The save panel's logo box (printed pages carry the logo and web address); NO without
    // a save panel.
    virtual bool saveOptionLogoChecked() const { return false; }
    // The iOS version text of the source being read, by its history type: an archive's
    // description, the selected iPhone backup's or the connected iPhone's "ProductVersion";
    // empty for any other source or when there is none.
    virtual QString currentiOSProductVersion() const { return {}; }
    // The window's theme operations after a source's settings were applied, with the theme
    // chosen. NO when the host has no window to restyle: the view controller then only
    // reloads its own theme images.
    virtual bool updateThemes_iOSSMS(const QString& /*theme*/) { return false; }
    virtual bool updateThemes_iOSWhatsAppWABusiness(const QString& /*theme*/) { return false; }
    virtual bool updateThemes_AndroidWhatsAppWABusiness(const QString& /*theme*/) { return false; }
    // The Android messages source button's picture ("googlemessages" or "samsungmessages").
    virtual void setAndroidSMSButtonImage(const QString& /*name*/) {}
};
