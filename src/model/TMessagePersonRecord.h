#pragma once

#include "model/RecordField.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

class TMessagePersonRecord;
using TMessagePersonRecordPtr = std::shared_ptr<TMessagePersonRecord>;

// A person as the source's address book knows it.
class TMessagePersonRecord {
public:
    // A new person with the name fields, the organisation and the picture; everything
    // else keeps its default.
    TMessagePersonRecordPtr copy() const;

    // Same first, last, full and nick name and organisation.
    bool isSame(const TMessagePersonRecord& other) const;

    // The default contact picture (a copy, so the caller may draw on it) and, through
    // `initials`, the initials to draw on it; `initials` is left alone when the person
    // has neither a given nor a family name.
    QImage getIconSMSDefault(QString* initials) const;
    // The person's own picture when `icon` holds one; otherwise getIconSMSDefault.
    QImage getIcon(QString* drawString) const;

    // The initials rule alone: both names give the given name's first character and the
    // family name's, upper-cased, unless one of them is a wide (CJK-like) character,
    // which then stands alone; one name gives its first character. Empty when neither.
    static QString initialsFor(const QString& firstName, const QString& lastName);

    RECORD_FIELD(QString, Key)
    RECORD_FIELD(QString, FirstName)
    RECORD_FIELD(QString, LastName)
    RECORD_FIELD(QString, FullName)
    RECORD_FIELD(QString, NickName)
    RECORD_FIELD(QString, Middle)
    RECORD_FIELD(QString, Organization)
    RECORD_FIELD(QString, Note)
    RECORD_FIELD(QString, Department)
    RECORD_FIELD(QString, JobTitle)
    RECORD_FIELD(QString, Prefix)
    RECORD_FIELD(QString, Suffix)
    RECORD_FIELD(QString, PhoneticFirstName)
    RECORD_FIELD(QString, PhoneticMiddleName)
    RECORD_FIELD(QString, PhoneticLastName)
    RECORD_FIELD(QString, PreviousFamilyName)
    RECORD_FIELD(quint8, AppAdd, 0)
    RECORD_FIELD(qint64, SortIndex, 0)
    RECORD_FIELD(QString, Birthday)
    RECORD_FIELD(QString, DataKeys)
    RECORD_FIELD(QString, Country)
    RECORD_FIELD(QString, City)
    RECORD_FIELD(QString, District)
    // The contact picture as PNG or JPEG bytes; empty when there is none.
    RECORD_FIELD(QByteArray, icon)
};
