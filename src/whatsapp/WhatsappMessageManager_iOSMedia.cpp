/*
 * Fills a message record from its iOS media-item row, then from that row's ZMETADATA blob.
 * ParseMessageMediaItem_iOS first copies the columns that matter for the record's message type:
 * title, contact card, coordinates or file details. It then sends the blob down one of two paths:
 * a binary property list decoded through WAMediaItemMetadata, or a protobuf ZMETADATA message.
 * Both paths record the stanza ID and the sender JID, falling back to the account owner. Both pass
 * any quoted-message data to the shared quoted parser, which writes the Reply_* additional info.
 */
#include "whatsapp/WhatsappMessageManager.h"

#include "WhatsappMediaMetadata.pb.h"
#include "model/TMimeChecker.h"
#include "whatsapp/WAMediaItemMetadata.h"

#include <cmath>

namespace {

// The length is passed explicitly, so a protobuf string with zero bytes inside is copied in full
// rather than cut at the first zero; raw keeps the bytes as they are, for thumbnails.
QString utf8(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

QByteArray raw(const std::string& bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

}  // namespace

void WhatsappMessageManager::ParseMessageMediaItem_iOS(TMessageRecord& record,
                                                       const TWhatsappMediaItemRecord& media) {
    switch (record.MessageType()) {
        case MessageTypeCode::Image:
        case MessageTypeCode::Audio:
        case MessageTypeCode::Video:
            // A title only fills an empty message body, so an existing caption is never
            // overwritten.
            if (!media.ZTITLE.isEmpty() && record.MSG().isEmpty()) record.setMSG(media.ZTITLE);
            break;
        case MessageTypeCode::ContactCard: {
            QString name = media.ZVCARDNAME;
            // Every occurrence of the separator token in the vCard name becomes a CRLF line break,
            // so a two-part name shows on two lines; the full vCard text is kept beside it as
            // ZVCARDSTRING.
            record.setMSG(name.replace(QStringLiteral("_$!<Name-Separator>!$_"), QStringLiteral("\r\n")));
            record.SetAdditionalInfo(QStringLiteral("ZVCARDSTRING"), media.ZVCARDSTRING);
            break;
        }
        case MessageTypeCode::Location:
            // Both coordinates must be non-zero, so a point lying exactly on latitude 0 or
            // longitude 0 gets no map URL. %f prints six decimals, so 1.5 becomes 1.500000.
            if (media.ZLATITUDE != 0 && media.ZLONGITUDE != 0)
                record.setURL(QStringLiteral("http://%1/maps?z=12&t=m&q=loc:%2+%3")
                                  .arg(mapHost(), QString::asprintf("%f", media.ZLATITUDE),
                                       QString::asprintf("%f", media.ZLONGITUDE)));
            break;
        case MessageTypeCode::File: {
            // For files the title goes to MEDIANAME instead of the body, and only while the body
            // is still empty.
            if (!media.ZTITLE.isEmpty() && record.MSG().isEmpty())
                record.SetAdditionalInfo(QStringLiteral("MEDIANAME"), media.ZTITLE);
            if (!media.ZVCARDSTRING.isEmpty()) {
                quint64 type = 0;
                QString ext1;
                QString ext2;
                // The ZVCARDSTRING column is handed to the MIME checker as its second argument
                // with an empty first one; of the outputs, only ext1 is used.
                TMimeChecker::sharedInstance().GetMimeTypeDetails(QString(), media.ZVCARDSTRING, type, ext1,
                                                                  ext2);
                // mid(1) drops the first character, so ext1 must be longer than one character; for
                // example ".pdf" is stored as "pdf", while a one-character result stores nothing.
                if (ext1.size() > 1) record.SetAdditionalInfo(QStringLiteral("ZVCARDSTRING"), ext1.mid(1));
            }
            if (media.ZFILESIZE > 0)
                record.SetAdditionalInfo(QStringLiteral("ZFILESIZE"), fileSizeText(media.ZFILESIZE));
            break;
        }
        default:
            break;
    }
    // The type handling above runs whatever the blob holds; an empty blob stops here, and no Jid
    // is recorded.
    if (media.ZMETADATA.isEmpty()) return;
    // A blob that starts with the six bytes "bplist" is a binary property list; anything else is
    // tried as protobuf. A failed plist decode still calls the plist parser, with a null pointer,
    // so the owner Jid gets recorded.
    if (media.ZMETADATA.size() >= 6 && media.ZMETADATA.startsWith("bplist")) {
        const std::optional<WAMediaItemMetadata> metadata = WAMediaItemMetadata::decode(media.ZMETADATA);
        parseMessageMediaItem_iOS_ZMETADATAPlist(record, metadata ? &*metadata : nullptr);
    } else {
        parseMessageMediaItem_iOS_ZMETADATAProtobuffer(record, media.ZMETADATA);
    }
}

// Quoted data takes priority over the group fallback: the group caption is written only when there
// is no quoted blob or it fails to parse. Always returns true.
bool WhatsappMessageManager::parseMessageMediaItem_iOS_ZMETADATAPlist(TMessageRecord& record,
                                                                      const WAMediaItemMetadata* metadata) {
    // Looked up first because both the null-metadata path and the empty-sender path fall back to
    // it.
    const QString owner = GetMyID(record.MyIDIndex());
    if (!metadata) {
        record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid"), owner);
        return true;
    }
    ZQuotedMessageData quoted;
    if (metadata->hasQuotedMessageData && quoted.ParseFromArray(metadata->quotedMessageData.constData(),
                                                                int(metadata->quotedMessageData.size()))) {
        parseMessageMediaItem_iOS_ZMETADATAQuotedMessageData(record, quoted);
    } else if (metadata->remoteJID.contains(QLatin1Char('@') + groupDomain())) {
        record.SetAdditionalInfo(
            QStringLiteral("Reply_Content_Caption"),
            QStringLiteral("Group\u00B7%1").arg(GetContactNamesFrom(metadata->remoteJID, 0, 20)));
        record.SetAdditionalInfo(QStringLiteral("Reply_Type"), QStringLiteral("<01>"));
    }
    if (!metadata->stanzaID.isEmpty())
        record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_StanzaID"), metadata->stanzaID);
    record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid"),
                             metadata->senderJID.isEmpty() ? owner : metadata->senderJID);
    // For link messages the matched text becomes the URL and the snippet becomes the subject, each
    // only when non-empty.
    if (record.MessageType() == MessageTypeCode::Link) {
        if (!metadata->matchedText.isEmpty()) record.setURL(metadata->matchedText);
        if (!metadata->snippet.isEmpty()) record.setSubject(metadata->snippet);
    }
    return true;
}

// Returns false for an empty or unparsable blob and leaves the record untouched;
// ParseMessageMediaItem_iOS does not check the result.
bool WhatsappMessageManager::parseMessageMediaItem_iOS_ZMETADATAProtobuffer(TMessageRecord& record,
                                                                            const QByteArray& data) {
    if (data.isEmpty()) return false;
    ZMETADATA metadata;
    if (!metadata.ParseFromArray(data.constData(), int(data.size()))) return false;
    if (metadata.has_quotedmessagedata())
        parseMessageMediaItem_iOS_ZMETADATAQuotedMessageData(record, metadata.quotedmessagedata());
    if (metadata.has_stanzaid() && !metadata.stanzaid().empty())
        record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_StanzaID"),
                                 utf8(metadata.stanzaid()));
    // Once parsing succeeds the Jid is always written: the sender field when present and
    // non-empty, otherwise the account owner.
    record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid"),
                             metadata.has_senderjidmaybe() && !metadata.senderjidmaybe().empty()
                                 ? utf8(metadata.senderjidmaybe())
                                 : GetMyID(record.MyIDIndex()));
    // GROUPCALL stores how many u5 entries the nested u1 holds, so three entries store 3. CALLTYPE
    // is written only when it equals 1, and DURATION only when it is positive.
    if (metadata.has_u87()) {
        const ZMETADATAu87& call = metadata.u87();
        const ZMETADATAu87u1& details = call.u1();
        if (call.groupcall() == 1)
            record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_GROUPCALL"),
                                     details.u5_size());
        if (details.calltype() == 1)
            record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_CALLTYPE"), 1);
        if (details.duration() > 0)
            record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_DURATION"),
                                     qint64(details.duration()));
    }
    return true;
}

// Only the first present member, tested in this order, is read, so a message carrying several
// yields only the earliest branch's fields. Within a branch, caption and thumbnail are independent
// and both set the same code. A branch whose fields are all absent writes no Reply_Type. Always
// returns true.
bool WhatsappMessageManager::parseMessageMediaItem_iOS_ZMETADATAQuotedMessageData(
    TMessageRecord& record, const ZQuotedMessageData& quoted) {
    // Stays empty when nothing is recognised, and Reply_Type is then left unset.
    QString code;
    const auto caption = [&](const std::string& text) {
        record.SetAdditionalInfo(QStringLiteral("Reply_Content_Caption"), utf8(text));
    };
    const auto thumbnail = [&](const std::string& thumb) {
        record.SetAdditionalInfo(QStringLiteral("Reply_Content_ThumbData"), raw(thumb));
    };
    if (quoted.has_u1()) {
        caption(quoted.u1());
        code = QStringLiteral("<0a>");
    } else if (quoted.has_u3()) {
        if (quoted.u3().has_notsure()) caption(quoted.u3().notsure()), code = QStringLiteral("<1a>");
        if (quoted.u3().has_thumb()) thumbnail(quoted.u3().thumb()), code = QStringLiteral("<1a>");
    } else if (quoted.has_u4()) {
        if (quoted.u4().has_u1()) caption(quoted.u4().u1()), code = QStringLiteral("<22>");
        if (quoted.u4().has_thumb()) thumbnail(quoted.u4().thumb()), code = QStringLiteral("<22>");
    } else if (quoted.has_u5()) {
        // The location fields themselves are not copied; any one of them being present sets the
        // reply type.
        const ZMETADATAu19u5& location = quoted.u5();
        if (location.has_latitude() || location.has_longitude() || location.has_name() ||
            location.has_address())
            code = QStringLiteral("<2a>");
    } else if (quoted.has_u7()) {
        if (quoted.u7().has_filename()) caption(quoted.u7().filename()), code = QStringLiteral("<3a>");
        if (quoted.u7().has_thumb()) thumbnail(quoted.u7().thumb()), code = QStringLiteral("<3a>");
    } else if (quoted.has_u8()) {
        // Only the duration is stored, widened to a 64-bit integer.
        if (quoted.u8().has_movieduration()) {
            record.SetAdditionalInfo(QStringLiteral("Reply_Content_MOVIEDURATION"),
                                     qint64(quoted.u8().movieduration()));
            code = QStringLiteral("<42>");
        }
    } else if (quoted.has_u9()) {
        if (quoted.u9().has_u7()) caption(quoted.u9().u7()), code = QStringLiteral("<4a>");
        if (quoted.u9().has_thumb()) thumbnail(quoted.u9().thumb()), code = QStringLiteral("<4a>");
    } else if (quoted.has_u18()) {
        code = QStringLiteral("<4c>");
    } else if (quoted.has_u26()) {
        if (quoted.u26().has_mime()) code = QStringLiteral("<1a>");
    } else if (quoted.has_u66()) {
        // Unlike the other branches, this one sets the code even when no thumbnail is present.
        if (quoted.u66().has_thumb()) thumbnail(quoted.u66().thumb());
        code = QStringLiteral("<4b>");
    }
    if (!code.isEmpty()) record.SetAdditionalInfo(QStringLiteral("Reply_Type"), code);
    return true;
}
