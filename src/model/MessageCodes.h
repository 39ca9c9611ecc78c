#pragma once

#include <QString>
#include <QtGlobal>

// Codes shared by every record of every source.

namespace MessageSourceCode {
enum : quint64 {
    iOSMessages = 0,
    iOSWhatsApp = 1,
    iOSWhatsAppBusiness = 2,
    Messenger = 3,
    AndroidMessages = 4,
    AndroidWhatsApp = 5,
    AndroidWhatsAppBusiness = 6,
};
}

namespace DirectionCode {
enum : quint64 { Sent = 1, Received = 2 };
}

// A record holds one of these bits.
namespace MessageTypeCode {
enum : quint64 {
    Text = 2,
    Image = 4,
    Audio = 8,
    Video = 16,
    ContactCard = 32,
    Location = 64,
    File = 128,
    Link = 256,
    Event = 512,
    Unset = 1024,
    AttachmentMissing = 2048,

    AnyMessageMask = 1022,       // every type from 2 to 512
    LastDisplayableMask = 894,   // 2 to 512 without 128: may stand as a conversation's last message
    TextOrLinkMask = 258,
    AttachmentMask = 188,        // image, audio, video, contact card, file
};

// A short name of a type, for dumps and logs.
inline QString name(quint64 type) {
    switch (type) {
        case Text: return QStringLiteral("text");
        case Image: return QStringLiteral("image");
        case Audio: return QStringLiteral("audio");
        case Video: return QStringLiteral("video");
        case ContactCard: return QStringLiteral("card");
        case Location: return QStringLiteral("location");
        case File: return QStringLiteral("file");
        case Link: return QStringLiteral("link");
        case Event: return QStringLiteral("event");
        default: return QStringLiteral("type %1").arg(type);
    }
}
}

namespace DBTypeDetailCode {
enum : quint64 {
    Live = 0,
    ListedRecoverable = 1,  // the phone itself lists the row as deleted
    FreeBlock = 2,          // carved from a free block ("FREESPACE")
    Unallocated = 3,        // carved from unallocated space ("UNALLOCATE")
};
}

namespace DBTypeMainCode {
enum : quint64 { Normal = 0, Deleted = 1 };
}

// Records older than this (2006-12-31 16:00:00 UTC) and carved from free space have
// no trustworthy time: they show "Unknown".
inline constexpr double kEarliestTrustedDeletedTime = 1167580800.0;
