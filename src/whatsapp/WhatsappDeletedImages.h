#pragma once

#include "model/TMessageRecord.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The images of deleted chat rows that a scan of the iPhone chat database finds, joined into
// one record per deleted message. The scanner meets one row several times: in a free block
// and again in unallocated space, as an older and a newer image of a row that grew, or twice
// under one key. Images that share an identity (the row id, the message id, or the whole
// content; the reader names them) stand for one message, of which the most complete image is
// kept. Kept records are linked later, once each (see takePending), so a chain never holds a
// record twice.
//
// Filled on the scanning thread, one image at a time; no locks.
class WhatsappDeletedImages {
public:
    struct Offer {
        bool kept = false;    // the image now stands for its message, under its own Key
        QStringList dropped;  // keys of gathered records that the image replaced
    };

    // Offers one keyed image with its identities. `gathered` is the list the kept records are
    // filed in: the caller removes the dropped keys from it and files the image when kept.
    // A message whose record is already linked keeps that record.
    Offer offer(const TMessageRecordPtr& image, const QStringList& identities,
                const TMessageRecordDictionary& gathered);
    // The keys gathered and not yet linked; empties the list.
    QStringList takePending();
    void clear();

    // True when image a says more than image b: more columns that match a message row, fewer
    // that do not, a longer text.
    static bool moreComplete(const TMessageRecord& a, const TMessageRecord& b);

private:
    QHash<QString, QString> owner_;           // identity -> key of the record holding it
    QHash<QString, QStringList> identities_;  // record key -> its identities
    QSet<QString> pending_;                   // gathered, not linked yet
};
