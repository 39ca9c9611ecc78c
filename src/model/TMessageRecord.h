#pragma once

#include "model/MessageCodes.h"
#include "model/RecordField.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class TMessageRecord;
using TMessageRecordPtr = std::shared_ptr<TMessageRecord>;
// A reader's records by key.
using TMessageRecordDictionary = QHash<QString, TMessageRecordPtr>;

// One message of any source. Refers to other records by key only. A reader fills a
// record on its worker thread and the main thread reads it after the task has finished;
// a record takes no locks and must never be filled from two threads.
class TMessageRecord {
public:
    TMessageRecord() = default;

    // A new record with the content of this one and a dictionary of its own; the key,
    // the chain keys, the selection and the row fields keep their defaults for the
    // caller to set.
    TMessageRecordPtr copy() const;

    // Stores the value under the key, creating the dictionary on first use; an empty key
    // or an invalid value is ignored.
    void SetAdditionalInfo(const QString& key, const QVariant& infoValue);
    // Replaces the whole dictionary. Readers that give many records the same entries pass
    // one shared dictionary, which costs each record nothing until it is changed.
    void setAdditionalInfo(const QVariantHash& info) {
        additionalInfo_ = info;
        ownInfo_.clear();
        hasAdditionalInfo_ = true;
    }
    QVariant GetAdditionalInfo(const QString& key) const;
    QVariant GetAdditionalInfo(const QString& key, const QVariant& defaultValue) const;
    bool hasAdditionalInfo() const { return hasAdditionalInfo_; }
    std::optional<QVariantHash> AdditionalInfo() const;

    // 1 for a deleted detail 1 to 3, otherwise 0.
    quint64 DBTypeMain() const;

    double UnixTime() const { return unixTime_; }
    // Negative becomes 0; above 1e17 is nanoseconds; more than seven days ahead of the
    // clock becomes 0 (unknown).
    void setUnixTime(double seconds);
    // Same clamps against a given clock; for tests and callers with their own clock.
    void setUnixTime(double seconds, double now);

    // The time in the given pattern (Qt's date-time format) in the local zone, or "Unknown"
    // for a deleted record dated before 2007.
    QString GetDateTimeString(const QString& format) const;

    // An absent attachment key reads as empty.
    bool hasAttachment() const { return !AttachmentFullKey().isEmpty(); }

    // Texts that few records carry live apart, made on the first one set: a record without
    // them saves their room, which a reader of a million messages feels.
    const QString& Subject() const { return rare_.get().Subject; }
    void setSubject(const QString& value) { rare_.set(&Rare::Subject, value); }
    const QString& ContentType() const { return rare_.get().ContentType; }
    void setContentType(const QString& value) { rare_.set(&Rare::ContentType, value); }
    const QString& AttachmentFullKey() const { return rare_.get().AttachmentFullKey; }
    void setAttachmentFullKey(const QString& value) { rare_.set(&Rare::AttachmentFullKey, value); }
    const QString& URL() const { return rare_.get().URL; }
    void setURL(const QString& value) { rare_.set(&Rare::URL, value); }
    const QString& DataString1() const { return rare_.get().DataString1; }
    void setDataString1(const QString& value) { rare_.set(&Rare::DataString1, value); }

    RECORD_FIELD(QString, Key)
    RECORD_FIELD(QString, ROWID)
    RECORD_FIELD(QString, MSG)
    RECORD_FIELD(quint64, Direction, DirectionCode::Sent)
    RECORD_FIELD(quint64, MessageType, MessageTypeCode::Unset)
    RECORD_FIELD(double, UnixTimeDelivered, 0)
    RECORD_FIELD(QString, MessageAccountRecordKey)
    RECORD_FIELD(qint64, SelectVersion, 1)
    RECORD_FIELD(QString, PreMessageRecordKey)
    RECORD_FIELD(QString, NextMessageRecordKey)
    RECORD_FIELD(QString, MessageIndexRecordKey)
    RECORD_FIELD(quint64, DBTypeDetail, DBTypeDetailCode::Live)
    RECORD_FIELD(quint64, RecordVersion, 1)
    RECORD_FIELD(qint64, MyIDIndex, -1)
    RECORD_FIELD(quint64, CellKey, 0)
    RECORD_FIELD(QString, GUID)
    RECORD_FIELD(qint64, DataInteger1, 0)
    // The flags together, so that they share one word instead of padding one each.
    RECORD_FIELD(bool, CanEdit, true)
    RECORD_FIELD(bool, DisplayInIndex, true)
    RECORD_FIELD(bool, AddedToList, false)
    RECORD_FIELD(bool, DataBool1, false)
    RECORD_FIELD(bool, DataBool2, false)

private:
    struct Rare {
        QString Subject;
        QString ContentType;
        QString AttachmentFullKey;
        QString URL;
        QString DataString1;
    };
    // The rare texts, copied with the record; absent until one is set to a non-null text.
    class RareFields {
    public:
        RareFields() = default;
        RareFields(const RareFields& other) : fields_(other.fields_ ? new Rare(*other.fields_) : nullptr) {}
        RareFields& operator=(const RareFields& other) {
            if (this != &other) fields_.reset(other.fields_ ? new Rare(*other.fields_) : nullptr);
            return *this;
        }
        RareFields(RareFields&&) noexcept = default;
        RareFields& operator=(RareFields&&) noexcept = default;
        const Rare& get() const { return fields_ ? *fields_ : empty(); }
        void set(QString Rare::*field, const QString& value) {
            if (!fields_) {
                if (value.isNull()) return;  // reads as the null text it already is
                fields_ = std::make_unique<Rare>();
            }
            (*fields_).*field = value;
        }

    private:
        static const Rare& empty() {
            static const Rare none;
            return none;
        }
        std::unique_ptr<Rare> fields_;
    };

    RareFields rare_;
    bool hasAdditionalInfo_ = false;  // beside the flags above rather than an optional's own word
    // A dictionary given whole (often one shared by many records) and the entries set one by
    // one on top of it. The latter live in a map: a hash's first entry reserves room for
    // dozens (about 3 KB), which a reader giving every attachment record a key or two feels.
    QVariantHash additionalInfo_;
    QVariantMap ownInfo_;
    double unixTime_ = 0;
};
