/*
 * Implements the SSMessageCellServices hooks a cell test needs, using plain public fields the test
 * sets directly: the edit flag, font offset, names, colour table, records and attachments. Bubble
 * setup only records keys in made and remembers the last bubble size. A test can therefore see
 * which bubble configurations a cell asked for and which box it sliced, without anything being
 * painted.
 */
#pragma once

#include "cells/SSMessageCellServices.h"

#include <QHash>
#include <QSet>

// Cell services over a record dictionary and an attachment dictionary of the test's own,
// with the Google look's colours and a bubble cache that only remembers its keys.
class FakeCellServices : public SSMessageCellServices {
public:
    // The colour keys are used as they stand, and getBubbleColorFrom looks them up by type.
    FakeCellServices() {
        colors = {{QStringLiteral("bc.i.n"), QColor(242, 243, 245)}, {QStringLiteral("bc.i.p"), QColor(23, 79, 166)},
                  {QStringLiteral("bc.o.n"), QColor(210, 228, 252)}, {QStringLiteral("bc.o.p"), QColor(23, 79, 166)},
                  {QStringLiteral("tc.i.n"), QColor(32, 33, 37)},    {QStringLiteral("tc.i.p"), QColor(255, 255, 255)},
                  {QStringLiteral("tc.o.n"), QColor(23, 79, 166)},   {QStringLiteral("tc.o.p"), QColor(255, 255, 255)}};
    }

    bool edit() const override { return editing; }
    double printFontSizeOffset() const override { return fontOffset; }
    // Only style "s1" has colours; any other style, or an unknown type, gives an invalid QColor.
    QColor getBubbleColorFrom(const QString& style, const QString& type) const override {
        return style == QStringLiteral("s1") ? colors.value(type) : QColor();
    }
    // The key uses only fill, border and radius. Bubbles that differ only in back colour, tail,
    // record or resolution therefore share one key and one recorded entry.
    QString getBubbleConfigKey(const QColor& fill, const QColor& border, const QColor&, quint64, bool,
                               const TMessageRecord*, QSizeF, double radius) const override {
        return QStringLiteral("%1|%2|%3").arg(fill.name(), border.name()).arg(radius);
    }
    bool hasBubbleConfig(const QString& key) const override { return made.contains(key); }
    void setupBubblesConfig(const QColor& fill, const QColor& border, const QColor& back, quint64 tail, bool hideTail,
                            const TMessageRecord* record, QSizeF resolution, QSizeF bubbleSize,
                            double radius) override {
        // Stores the key that getBubbleConfigKey builds, so hasBubbleConfig and drawBubbleConfig
        // find it later; lastSliceBox keeps only the latest size.
        made.insert(getBubbleConfigKey(fill, border, back, tail, hideTail, record, resolution, radius));
        lastSliceBox = bubbleSize;
    }
    // Paints nothing, and returns true only for keys that setupBubblesConfig recorded.
    bool drawBubbleConfig(QPainter&, const QString& key, const QRectF&) const override {
        return made.contains(key);
    }
    QColor getWhiteColor() const override { return Qt::white; }
    std::array<QRectF, 9> rectMessageCellInfo() const override { return {}; }
    TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64) const override {
        // Sources 0 to 6 all share the same dictionary and higher ones give null. The const_cast
        // is needed because the method is const while it hands out a mutable pointer.
        return source <= 6 ? const_cast<TMessageRecordDictionary*>(&records) : nullptr;
    }
    QString GetContactNames(quint64, const TMessageRecord&, quint64 formats, quint64) const override {
        // Format 11 adds a second line holding a phone number after the names.
        return formats == 11 ? names + QStringLiteral("\n+1 555 0100") : names;
    }
    bool GetAttachmentRecord(quint64, const QString& key, TAttachmentRecordPtr& result) const override {
        result = attachments.value(key);
        return result != nullptr;
    }
    // Always fails with an empty preview, so cells in these tests never touch preview files.
    bool loadAttachmentPreview(const QString&, const QString&, const QString&, QString& preview, double) override {
        preview.clear();
        return false;
    }

    // Every record added here gets the same pair of Unix times, so anything derived from time is
    // the same across records.
    TMessageRecordPtr addRecord(const QString& key, quint64 direction, quint64 type, const QString& text = {}) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(key);
        record->setDirection(direction);
        record->setMessageType(type);
        record->setMSG(text);
        record->setUnixTime(1700000000, 1800000000);
        records.insert(key, record);
        return record;
    }

    bool editing = false;
    double fontOffset = 0;
    QString names = QStringLiteral("Ada");
    QHash<QString, QColor> colors;
    QSet<QString> made;
    QSizeF lastSliceBox;
    TMessageRecordDictionary records;
    QHash<QString, TAttachmentRecordPtr> attachments;
};
