#pragma once

#include "cells/SSMessageCellProtocol.h"
#include "cells/SSMessageCellServices.h"
#include "conversation/BubbleColorSets.h"
#include "conversation/BubbleImageCache.h"
#include "model/TMessageIndexRecord.h"
#include "model/TMessageRecord.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

class SSMessagePressView;
class SSMessageViewHost;

// The controller of the bubble pane: it owns the rows of the conversation on screen (one
// cell per row, keyed 0 to n-1), builds them from a conversation's records, and serves
// the bubble table as its data source. It also holds the looks of the current source
// (colour sets, bubble image cache) and answers the cells' services.
//
// Rows are added, read and dropped on the main thread only: a builder running on a
// worker hands each record's cell creation, measuring and insertion to the main thread
// in one synchronous step, so a table painting meanwhile never sees a half-made row.
class SSMessageViewController : public SSMessageCellServices {
public:
    using MessageCellsDictionary = std::vector<SSMessageCellPtr>;

    explicit SSMessageViewController(SSMessageViewHost* host = nullptr);

    SSMessageViewHost* host() const { return host_; }
    void setHost(SSMessageViewHost* host) { host_ = host; }

    // Empties the rows and forgets the pressed bubble. Main thread.
    void clear();

    // ---- table data source (main thread) ----
    qint64 numberOfRows() const { return static_cast<qint64>(MessageCellsDictionary_.size()); }
    // None for a row without an entry.
    SSMessageCellPtr cellAtRow(qint64 row) const;
    // The cell's height; 1 for a row without an entry.
    double heightOfRow(qint64 row) const;
    // The cell's text value; empty for a row without an entry.
    QString objectValueOfRow(qint64 row) const;
    bool shouldSelectRow(qint64) const { return false; }
    bool shouldTrackCell(qint64) const { return true; }
    const MessageCellsDictionary& rows() const { return MessageCellsDictionary_; }

    // Called on the main thread after rows were added (the table extends its layout).
    void setRowsChangedCallback(std::function<void()> callback) { rowsChanged_ = std::move(callback); }

    // ---- row builders ----
    // Android messages (source 4): a date row when the day changes, then the bubble.
    bool GenerateMessagePanelAndroidSMS(const TMessageIndexRecord& index, const TMessageRecordPtr& preMessageRecord,
                                        const TMessageRecordPtr& messageRecord, TMessageRecordPtr& nextMessageRecord,
                                        quint64 panelPaintTarget, const SSMessageControlView* controlView,
                                        quint64 minUnixTime, quint64 maxUnixTime);
    // Messenger (source 3): one bubble per message, no date rows.
    bool GenerateMessagePanelMessenger(const TMessageIndexRecord& index, const TMessageRecordPtr& preMessageRecord,
                                       const TMessageRecordPtr& messageRecord, TMessageRecordPtr& nextMessageRecord,
                                       quint64 panelPaintTarget, const SSMessageControlView* controlView,
                                       quint64 minUnixTime, quint64 maxUnixTime);

    // iOS Messages (source 0): a notice when the service switches between iMessage and text
    // messages or the owner's number changes, a date row after a pause of more than 21
    // minutes (and before the first bubble after a clear), group events as a date row and a
    // notice, and no tail inside a quick run of messages from the same side.
    bool GenerateMessagePaneliOSSMS(const TMessageIndexRecord& index, const TMessageRecordPtr& preMessageRecord,
                                    const TMessageRecordPtr& messageRecord, TMessageRecordPtr& nextMessageRecord,
                                    quint64 panelPaintTarget, const SSMessageControlView* controlView,
                                    quint64 minUnixTime, quint64 maxUnixTime);
    // The iOS information rows; each adds one row (main thread) and answers YES.
    bool GenerateMessagePaneliOSSMS_Date(const TMessageRecord& record, const SSMessageControlView* controlView,
                                         quint64 panelPaintTarget);
    bool GenerateMessagePaneliOSSMS_iMessageSMSChanged(const TMessageRecord& record,
                                                       const SSMessageControlView* controlView,
                                                       quint64 panelPaintTarget);
    bool GenerateMessagePaneliOSSMS_NumberChanged(const TMessageRecord& record, const SSMessageControlView* controlView,
                                                  quint64 panelPaintTarget);
    bool GenerateMessagePaneliOSSMS_ItemType(const TMessageRecord& record, const SSMessageControlView* controlView,
                                             quint64 panelPaintTarget);

    // WhatsApp and WhatsApp Business, iPhone (sources 1, 2) and Android (5, 6): a day pill
    // when the calendar day changes (dateStringPreMessage holds the day of the last shown
    // record; the pager starts it empty), then a notice for group events and system messages
    // or a bubble. They also decide the bubble's tail (DataBool1: the last of a run of
    // same-side messages on one day) and, in groups, its sender line (DataBool2).
    bool GenerateMessagePaneliOSWhatsAppWABusiness(quint64 source, const TMessageIndexRecord& index,
                                                   const TMessageRecordPtr& preMessageRecord,
                                                   const TMessageRecordPtr& messageRecord,
                                                   TMessageRecordPtr& nextMessageRecord, quint64 panelPaintTarget,
                                                   const SSMessageControlView* controlView,
                                                   QString& dateStringPreMessage, quint64 minUnixTime,
                                                   quint64 maxUnixTime);
    bool GenerateMessagePanelAndroidWhatsAppWABusiness(quint64 source, const TMessageIndexRecord& index,
                                                       const TMessageRecordPtr& preMessageRecord,
                                                       const TMessageRecordPtr& messageRecord,
                                                       TMessageRecordPtr& nextMessageRecord, quint64 panelPaintTarget,
                                                       const SSMessageControlView* controlView,
                                                       QString& dateStringPreMessage, quint64 minUnixTime,
                                                       quint64 maxUnixTime);
    // Loads the older WhatsApp look's strips and slice rectangles (both families share them).
    void updateiOSWhatsAppTheme();
    void updateAndroidWhatsAppTheme();

    // ---- pressing, selection and the copy pop-up (main thread) ----
    // The window the pressed bubbles are redrawn in and the pop-up shown in; not owned.
    void setPressView(SSMessagePressView* view) { pressView_ = view; }
    SSMessagePressView* pressView() const { return pressView_; }
    // Releases the pressed bubble, presses the row's bubble and, when asked, opens the copy
    // pop-up for its message. No key releases the bubble and closes the pop-up.
    void pressCellWithKey(std::optional<quint64> key, bool showCopyPanel);
    // Toggles the selection mark of a row (edit mode). The flag is not used.
    void selectCellWithKey(bool unused, std::optional<quint64> key);
    // Kept without effect: the selection marks live in the cells and go with the rows.
    void deselectAllBubbles() {}

    // The facts that place the copy pop-up, in the press view's coordinates.
    struct CopyViewGeometry {
        QRectF rightViewFrame;
        QRectF messageScrollViewFrame;
        QRectF messageClipViewBounds;
        QRectF rowRect;
    };
    // The pop-up's frame origin (main window view, y upwards) for a bubble of the given width:
    // beside the bubble's middle, its bottom on the row's top, never above the scroll view.
    // senderOption and timeOption: "NSNumber_SHOWINFO_SENDER" and "NSNumber_SHOWINFO_DATE".
    static QPointF copyViewOrigin(const CopyViewGeometry& geometry, double bubbleWidth, bool incoming,
                                  bool editing, qint64 senderOption, qint64 timeOption);
    // The text the copy button copies: the sender and time lines as the options show them,
    // then the message's text.
    QString copyTextFor(quint64 source, const TMessageRecord& record, qint64 senderOption,
                        qint64 timeOption) const;
    // The one action a press offers for a record: "Save" its attachment when the loader of the
    // source on screen finds one, else "Copy" its text.
    QVariantMap copyActionFor(const SSMessageCellProtocol& cell, const TMessageRecord& record) const;

    // ---- source settings (any thread; view steps run on the main thread, the caller waits) ----
    // The attachment-panel rule; the end of each of the others.
    void ApplySettings_Common();
    // iOS Messages theme, version and grouping from the user's choices and the source's iOS
    // version, then the window's theme.
    void ApplySettings_iOSSMS();
    // WhatsApp themes of iPhone and Android data, then the window's theme.
    void ApplySettings_iOSWhatsAppWABusiness();
    void ApplySettings_AndroidWhatsAppWABusiness();
    // The Android messages look (Google or Samsung), its source button picture and colour sets.
    void ApplySettings_AndroidSMS();
    void ApplySettings_Messenger();

    // The iOS Messages settings for a version text and the user's stored choices.
    struct iOSSMSSettings {
        QString theme;     // "CONST_CURRENTTHEME_IOSSMS"
        qint64 version;    // "CONST_CURRENTIOSVERSION"
        QString grouping;  // "CONST_CURRENTTHREADUNDER"
        bool operator==(const iOSSMSSettings&) const = default;
    };
    static iOSSMSSettings iOSSMSSettingsFor(const QString& versionText, const QString& defaultTheme,
                                            const QString& defaultThreadUnder);
    // The major version of a version text: its leading number rounded down; 0 for none.
    static qint64 iOSMajorVersion(const QString& versionText);
    // The WhatsApp theme in force for a stored choice: "0" (automatic) is "2".
    static QString whatsAppThemeFor(const QString& defaultTheme);

    // The theme images of the bubbles (main thread).
    void updateiOSSMSTheme() { cache_.updateiOSSMSTheme(); }

    // ---- state ----
    bool edit() const override { return edit_; }
    void setEdit(bool edit) { edit_ = edit; }
    std::optional<quint64> pressedCellKey() const { return pressedCellKey_; }
    void setPressedCellKey(std::optional<quint64> key) { pressedCellKey_ = key; }
    const QString& CurrentMessageRecordIndex() const { return CurrentMessageRecordIndex_; }
    void setCurrentMessageRecordIndex(const QString& key) { CurrentMessageRecordIndex_ = key; }
    bool isGoogle() const { return isGoogle_; }
    bool isSamsung() const { return isSamsung_; }
    void setLook(bool google, bool samsung) { isGoogle_ = google; isSamsung_ = samsung; }
    BubbleColorSets& currentBubbleStyle() { return colorSets_; }
    BubbleImageCache& bubbleImageCache() { return cache_; }

    // ---- cell services ----
    double printFontSizeOffset() const override;
    static double printFontSizeOffsetForSlider(int position);
    QColor getBubbleColorFrom(const QString& style, const QString& bubbleStyleType) const override;
    QString getBubbleConfigKey(const QColor& fillColor, const QColor& borderColor, const QColor& backColor,
                               quint64 tail, bool hideTail, const TMessageRecord* record, QSizeF resolution,
                               double cornerRadius) const override;
    bool hasBubbleConfig(const QString& key) const override;
    void setupBubblesConfig(const QColor& fillColor, const QColor& borderColor, const QColor& backColor,
                            quint64 tail, bool hideTail, const TMessageRecord* record, QSizeF resolution,
                            QSizeF bubbleSize, double cornerRadius) override;
    bool drawBubbleConfig(QPainter& painter, const QString& key, const QRectF& destRect) const override;
    QColor getWhiteColor() const override { return BubbleImageCache::getWhiteColor(); }
    std::array<QRectF, 9> rectMessageCellInfo() const override { return cache_.rectMessageCellInfo(); }
    TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) const override;
    QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                            quint64 lengthLimit) const override;
    bool GetAttachmentRecord(quint64 source, const QString& key, TAttachmentRecordPtr& result) const override;
    bool loadAttachmentPreview(const QString& sourcePath, const QString& destPath, const QString& mime,
                               QString& previewSmallPath, double resolution) override;
    bool loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record, QString& path,
                              QString& destPath) override;
    quint64 CurrentMessageSourceDisplay() const override;
    std::array<QRectF, 9> rectMessageCellSMS(bool outgoing) const override {
        return outgoing ? cache_.rectMessageCellSMSO() : cache_.rectMessageCellSMSI();
    }
    QImage bubbleSliceSMS(bool outgoing, int slice, bool pressed, bool iMessage) const override {
        return cache_.bubbleSlice(outgoing, slice,
                                  pressed ? BubbleImageCache::SliceState::Pressed : BubbleImageCache::SliceState::Normal,
                                  iMessage);
    }
    bool loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                   TAttachmentRecordPtr& mediaItemRecord, QString& path,
                                   QString& destPath) override;
    bool loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                       TAttachmentRecordPtr& WhatsAppAndroidMessageMedia, QString& path,
                                       QString& destPath) override;
    bool loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record,
                                 QString& destPath) override;
    QColor GetContactColor(quint64 source, bool inReply, const TMessageRecord& record) const override;
    const TMessageIndexRecordDictionary* GetMessageIndexList(quint64 source, quint64 dbTypeMain) const override;
    QString GetMyID(quint64 source, qint64 index) const override;
    QString GetContactNamesFrom(quint64 source, const QString& jid, quint64 formats,
                                quint64 lengthLimit) const override;
    QString GetContactNameFromJID(quint64 source, const TMessageRecord& record, const QString& jid, quint64 formats,
                                  quint64 lengthLimit) const override;
    QImage whatsAppThemeImage(const QString& name) const override;
    std::array<QRectF, 9> whatsAppThemeSlices(const QString& name) const override;

private:
    // An information row of the iOS builder: margins, a notice or date text, measured and added.
    void addiOSInfoRow(const SSMessageControlView* controlView, quint64 panelPaintTarget, const QString& notice,
                       bool bold, const QString& day = {}, const QString& time = {}, bool defaultMargins = false);
    // The two WhatsApp builders share all but the notice test and the tail exceptions.
    bool GenerateMessagePanelWhatsApp(bool iPhone, quint64 source, const TMessageIndexRecord& index,
                                      const TMessageRecordPtr& preMessageRecord,
                                      const TMessageRecordPtr& messageRecord, TMessageRecordPtr& nextMessageRecord,
                                      quint64 panelPaintTarget, const SSMessageControlView* controlView,
                                      QString& dateStringPreMessage, quint64 minUnixTime, quint64 maxUnixTime);
    // Keys and stores a measured row (main thread).
    void appendRow(const SSMessageCellPtr& cell, TMessageRecord* record);
    // The frame every builder shares: the next record and the filters. False when the
    // record yields no row; `result` is the builder's answer either way.
    bool frameAllowsRows(quint64 source, const TMessageIndexRecord& index, const TMessageRecord& record,
                         TMessageRecordPtr& nextMessageRecord, quint64 panelPaintTarget, quint64 minUnixTime,
                         quint64 maxUnixTime, bool& result) const;
    // Keys and stores a row (main thread); a hidden bubble is dropped.
    void addRow(const SSMessageCellPtr& cell, TMessageRecord* record);
    void notifyRowsChanged();

    void redrawRow(quint64 row) const;

    SSMessageViewHost* host_ = nullptr;
    SSMessagePressView* pressView_ = nullptr;
    MessageCellsDictionary MessageCellsDictionary_;
    std::optional<quint64> pressedCellKey_;
    QString CurrentMessageRecordIndex_;
    bool edit_ = false;
    bool isGoogle_ = true;
    bool isSamsung_ = false;
    BubbleColorSets colorSets_;
    BubbleImageCache cache_;
    // The day text of the last date row, so a day keeps its date row even when the
    // message before was filtered out.
    std::optional<QString> lastDateRowText_;
    // Whether the iOS builder made a date row since the rows were last emptied: the first
    // bubble of a page, a month or a selection always gets one.
    bool iOSDateRowMade_ = false;
    std::function<void()> rowsChanged_;
};
