// The WhatsApp cell: insets and looks, measuring of every kind, placement, row height, hit
// test, quoted messages, reactions, call cards, delivery marks and the side columns.
#include "FakeCellServices.h"

#include "cells/SSMessageCellWhatsApp.h"
#include "model/MessageCodes.h"
#include "model/TMessageIndexRecord.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Cell services with WhatsApp attachments from the test's folder, each its own preview.
class WhatsAppServices : public FakeCellServices {
public:
    // Both WhatsApp loaders ignore the numeric argument, clear media and return the path
    // registered under the key in files. They succeed only when that path is an existing file, so
    // an unregistered key gives empty paths and false.
    bool loadAttachmentAndroidWhatsApp(quint64, const QString& key, TAttachmentRecordPtr& media,
                                       QString& path, QString& destPath) override {
        media.reset();
        path = destPath = files.value(key);
        return QFileInfo(path).isFile();
    }
    bool loadAttachmentiOSWhatsApp(quint64, const QString& key, bool, TAttachmentRecordPtr& media,
                                   QString& path, QString& destPath) override {
        media.reset();
        path = destPath = files.value(key);
        return QFileInfo(path).isFile();
    }
    // A source file is its own preview. A source that is not a file gives an empty preview and
    // false.
    bool loadAttachmentPreview(const QString& source, const QString&, const QString&, QString& preview,
                               double) override {
        preview = QFileInfo(source).isFile() ? source : QString();
        return !preview.isEmpty();
    }
    // The same owner id is returned whatever the arguments. addressBook and conversations are read
    // the same way.
    QString GetMyID(quint64, qint64) const override { return owner; }
    QString GetContactNamesFrom(quint64, const QString& jid, quint64, quint64) const override {
        return addressBook.value(jid);
    }
    const TMessageIndexRecordDictionary* GetMessageIndexList(quint64, quint64) const override {
        return &conversations;
    }
    // A name inside a quote and elsewhere get different colours, so the two cases can be told
    // apart.
    QColor GetContactColor(quint64, bool inReply, const TMessageRecord&) const override {
        return inReply ? QColor(200, 0, 100) : QColor(0, 100, 200);
    }

    QHash<QString, QString> files;
    QString owner;
    QHash<QString, QString> addressBook;
    TMessageIndexRecordDictionary conversations;
};

// 800 wide and 0 high.
class View : public SSMessageControlView {
public:
    QRectF bounds() const override { return {0, 0, 800, 0}; }
};

// The commonController settings these tests touch. They are cleared before and after every test,
// so a theme or resolution set in one test does not reach the next.
const char* const kKeys[] = {"NSNumber_SHOWINFO_SENDER", "NSNumber_SHOWINFO_DATE", "CURRENT_RESOLUTION",
                             "CONST_CURRENTTHEME_IOSWHATSAPP", "CONST_CURRENTTHEME_ANDROIDWHATSAPP"};

class SSMessageCellWhatsAppTest : public ::testing::Test {
protected:
    // Tests start with the side columns off, so bubble offsets are not shifted by them unless a
    // test asks for it.
    void SetUp() override {
        clearSettings();
        setSides(0, 0);
    }
    void TearDown() override { clearSettings(); }
    static void clearSettings() {
        for (const char* key : kKeys) common().setVar(QLatin1String(key), QVariant());
    }
    static commonController& common() { return commonController::sharedInstance(); }
    static void setSides(int sender, int date) {
        common().setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), sender);
        common().setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), date);
    }

    TMessageRecordPtr add(const QString& key, quint64 direction, quint64 type, const QString& text = {}) {
        return services.addRecord(key, direction, type, text);
    }
    // The source defaults to 5, and tests pass 1 where behaviour differs. Source and target are
    // set before the key and CalcPanelSize.
    std::unique_ptr<SSMessageCellWhatsApp> cellFor(const TMessageRecordPtr& record, quint64 source = 5,
                                                   quint64 target = 0) {
        auto cell = std::make_unique<SSMessageCellWhatsApp>(&services);
        cell->setMessageSource(source);
        cell->setPaintTarget(target);
        cell->setControlView(&view);
        cell->setMessageRecordKey(record->Key());
        cell->CalcPanelSize();
        return cell;
    }
    // A picture file of the test's folder as the attachment of key.
    QString addPicture(const QString& key, int width, int height) {
        // Registers the file under key, so the loaders and the preview answer it as both the
        // attachment and its preview.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        const QString path = QDir(folder.path()).filePath(key + QStringLiteral(".png"));
        image.save(path);
        services.files.insert(key, path);
        return path;
    }
    // Measures with TextLayer at 12 points and 260 wide unless told otherwise. The expected text
    // sizes below are built from this.
    static QSizeF textSize(const QString& text, double size = 12, double width = 260) {
        return TextLayer::measure(text, AppFont::font(size), width);
    }
    static bool hasIcon(const SSMessageCellWhatsApp& cell, const QString& key) {
        return cell.FPngIconDictionary().count(key) != 0;
    }
    // An empty rect when the key is absent.
    static QRectF icon(const SSMessageCellWhatsApp& cell, const QString& key) {
        const auto it = cell.FPngIconDictionary().find(key);
        return it == cell.FPngIconDictionary().end() ? QRectF() : it->second.rect;
    }
    static QString iconText(const SSMessageCellWhatsApp& cell, const QString& key) {
        const auto it = cell.FPngIconDictionary().find(key);
        return it == cell.FPngIconDictionary().end() || !it->second.object ? QString()
                                                                           : it->second.object->text;
    }

    QTemporaryDir folder;
    WhatsAppServices services;
    View view;
};

// A fresh cell reports source 1 and can be edited. It has no icons, text rect or bitmap until it
// is measured.
TEST_F(SSMessageCellWhatsAppTest, NewCellStartsEmpty) {
    SSMessageCellWhatsApp cell(&services);
    EXPECT_EQ(cell.MessageSource(), 1u);
    EXPECT_TRUE(cell.canEdit());
    EXPECT_EQ(cell.MainBubbleSize(), QSizeF(0, 0));
    EXPECT_EQ(cell.FTextOriRect2().size, QSizeF(0, 0));
    EXPECT_TRUE(cell.FPngIconDictionary().empty());
    EXPECT_FALSE(cell.MainBitmap());
}

// Bubble insets: incoming (direction 2) are 13 left and 8 right, outgoing (1) the other way round,
// and top and bottom are 9. A shrink comes off every side, so shrink 2 on an incoming bubble gives
// 11, 6 and 7.
TEST_F(SSMessageCellWhatsAppTest, InsetsFollowDirectionPrintingAndShrink) {
    struct Case {
        quint64 direction;
        quint64 target;
        double offset;
        qint32 shrink;
        quint64 left, right, top;     // with the shrink
        quint64 left1, right1, top1;  // one-argument forms
    };
    // Worked: incoming, printed, offset -4, so P is -3. Left is 13-3 = 10, right 8-3 = 5 and top
    // 9-3 = 6. The one-argument right is 8-3-3 = 2. Outgoing with shrink 2 has left 8-3-2 = 3 and
    // right 13-3-2 = 8.
    const Case cases[] = {
        {2, 0, 0, 0, 13, 8, 9, 13, 8, 9},
        {1, 0, 0, 0, 8, 13, 9, 8, 13, 9},
        {2, 0, 0, 2, 11, 6, 7, 13, 8, 9},
        // Printing with offset -4: P = -3; the one-argument right inset takes P twice.
        {2, 1, -4, 0, 10, 5, 6, 10, 2, 6},
        {1, 1, -4, 0, 5, 10, 6, 5, 7, 6},
        {1, 1, -4, 2, 3, 8, 4, 5, 7, 6},
        // The largest print step: P = 0.
        {2, 1, 2, 0, 13, 8, 9, 13, 8, 9},
    };
    for (const Case& c : cases) {
        services.fontOffset = c.offset;
        const auto record = add(QStringLiteral("r"), c.direction, MessageTypeCode::Text, QStringLiteral("x"));
        SSMessageCellWhatsApp cell(&services);
        cell.setPaintTarget(c.target);
        SCOPED_TRACE(testing::Message()
                     << "direction " << c.direction << " target " << c.target << " shrink " << c.shrink);
        EXPECT_EQ(cell.GetBorderInBubbleLeft(*record, c.shrink), c.left);
        EXPECT_EQ(cell.GetBorderInBubbleRight(*record, c.shrink), c.right);
        EXPECT_EQ(cell.GetBorderInBubbleTop(*record, c.shrink), c.top);
        // Bottom equals top in every case, with or without the shrink.
        EXPECT_EQ(cell.GetBorderInBubbleBottom(*record, c.shrink), c.top);
        EXPECT_EQ(cell.GetBorderInBubbleLeft(*record), c.left1);
        EXPECT_EQ(cell.GetBorderInBubbleRight(*record), c.right1);
        EXPECT_EQ(cell.GetBorderInBubbleTop(*record), c.top1);
        EXPECT_EQ(cell.GetBorderInBubbleBottom(*record), c.top1);
    }
}

// getTail is 0 until dataBool1 is set, then 4 for an incoming record and 16 for an outgoing one.
TEST_F(SSMessageCellWhatsAppTest, TailColoursTextColourAndSharedCacheKeys) {
    const auto in = add(QStringLiteral("in"), 2, MessageTypeCode::Text, QStringLiteral("hi"));
    const auto out = add(QStringLiteral("out"), 1, MessageTypeCode::Text, QStringLiteral("hi"));
    EXPECT_EQ(SSMessageCellWhatsApp::getTail(*in), 0u);
    in->setDataBool1(true);
    out->setDataBool1(true);
    EXPECT_EQ(SSMessageCellWhatsApp::getTail(*in), 4u);
    EXPECT_EQ(SSMessageCellWhatsApp::getTail(*out), 16u);

    // The outgoing Android bubble uses its fill colour as its border too.
    QColor fill, border;
    SSMessageCellWhatsApp::getBubbleColorAndroid(*out, fill, border);
    EXPECT_EQ(fill, QColor(215, 254, 231));
    EXPECT_EQ(border, fill);
    SSMessageCellWhatsApp::getBubbleColoriOSP(*in, fill, border);
    EXPECT_EQ(fill, QColor(249, 249, 249));
    SSMessageCellWhatsApp::getBubbleInBubbleColorAndroidP(*out, fill, border);
    EXPECT_EQ(fill, QColor(215, 242, 201));

    // Equal cells share their entries; each look is made once.
    const auto first = cellFor(out);
    const qsizetype made = services.made.size();
    const auto second = cellFor(out);
    EXPECT_EQ(first->bubbleConfigKey(), second->bubbleConfigKey());
    EXPECT_NE(first->bubbleConfigKey(), first->bubbleConfigKeyP());
    EXPECT_EQ(services.made.size(), made);
    // Printing changes the radius, so the key.
    services.fontOffset = -4;
    const auto printed = cellFor(out, 5, 1);
    EXPECT_NE(printed->bubbleConfigKey(), first->bubbleConfigKey());
    EXPECT_TRUE(printed->bubbleConfigKey().endsWith(QStringLiteral("|11")));
    services.fontOffset = 0;

    // Text is black, and red for a record whose DB detail is FreeBlock.
    EXPECT_EQ(first->GetTextColor(), QColor(0, 0, 0));
    const auto deleted = add(QStringLiteral("gone"), 2, MessageTypeCode::Text, QStringLiteral("x"));
    deleted->setDBTypeDetail(DBTypeDetailCode::FreeBlock);
    EXPECT_EQ(cellFor(deleted)->GetTextColor(), QColor(255, 0, 0));
}

// The text is measured with reserve letters appended: " AAAA" when incoming, " AAAAAAA" when
// outgoing.
TEST_F(SSMessageCellWhatsAppTest, TextIsMeasuredWithReserveLetters) {
    for (quint64 direction : {2u, 1u}) {
        const auto record =
            add(QStringLiteral("t"), direction, MessageTypeCode::Text, QStringLiteral("Hello there"));
        const auto cell = cellFor(record);
        const QString reserve = direction == 2 ? QStringLiteral(" AAAA") : QStringLiteral(" AAAAAAA");
        const QSizeF s = textSize(QStringLiteral("Hello there") + reserve);
        const double L = direction == 2 ? 13 : 8, R = direction == 2 ? 8 : 13;
        // Bubble width is the two insets plus the rounded-up text width, for example 13 + 8 +
        // ceil(w) when incoming. Height is 9 + 9 plus the rounded-up text height.
        EXPECT_EQ(cell->MainBubbleSize(), QSizeF(L + R + std::ceil(s.width()), 18 + std::ceil(s.height())));
        EXPECT_EQ(cell->FTextOriRect2().topBorder, 9);
        EXPECT_FALSE(cell->bubbleConfigKey().isEmpty());
    }
}

// A picture without a caption is drawn with a mask and white time over it. A caption drops the
// mask, turns the time grey and adds its text block under the picture.
TEST_F(SSMessageCellWhatsAppTest, PicturesWithAndWithoutCaption) {
    addPicture(QStringLiteral("pic"), 200, 100);
    const auto bare = add(QStringLiteral("bare"), 2, MessageTypeCode::Image);
    bare->setAttachmentFullKey(QStringLiteral("pic"));
    const auto cell = cellFor(bare);
    ASSERT_TRUE(cell->MainBitmap());
    const CGRect2 pic = cell->MainBitmap()->destRect2();
    // The picture gets 11 + 6 more width and 7 + 7 more height: 200x100 becomes 217x114, which is
    // also the whole bubble.
    EXPECT_EQ(pic.size, QSizeF(200 + 11 + 6, 100 + 7 + 7));
    EXPECT_EQ(cell->FTextOriRect2().size, QSizeF(0, 0));
    EXPECT_TRUE(hasIcon(*cell, QStringLiteral("png:whatsappbubblemask")));
    EXPECT_EQ(cell->AttributedStringTime().color, QColor(255, 255, 255));
    EXPECT_EQ(cell->MainBubbleSize(), pic.size);

    const auto captioned = add(QStringLiteral("cap"), 2, MessageTypeCode::Image, QStringLiteral("Sunset"));
    captioned->setAttachmentFullKey(QStringLiteral("pic"));
    const auto withText = cellFor(captioned);
    EXPECT_EQ(withText->FTextOriRect2().topBorder, 0);
    EXPECT_FALSE(hasIcon(*withText, QStringLiteral("png:whatsappbubblemask")));
    EXPECT_EQ(withText->AttributedStringTime().color, QColor(128, 128, 128));
    EXPECT_EQ(withText->MainBubbleSize().height(),
              pic.size.height() + withText->FTextOriRect2().size.height());

    // A missing picture keeps an empty 180 x 80 area.
    const auto missing = add(QStringLiteral("missing"), 2, MessageTypeCode::Image);
    // "nothing" is not in files, so the loader returns false.
    missing->setAttachmentFullKey(QStringLiteral("nothing"));
    EXPECT_EQ(cellFor(missing)->FTextOriRect2().size, QSizeF(180, 80));
}

TEST_F(SSMessageCellWhatsAppTest, StickersAndVideoMarks) {
    addPicture(QStringLiteral("pic"), 120, 120);
    struct Case {
        quint64 source;
        quint64 type;
        qint64 code;
        bool simple;
        QString mark;  // "" none
    };
    // The mark follows the code the source gives. For source 5, code 13 shows the gif circle, 81
    // and 3 the play circle, and 20 no mark. For source 1, code 11 shows the gif circle and 54 and
    // 2 the play circle. Image code 20 is a simple bubble on source 5 but not on source 1.
    const Case cases[] = {
        {5, MessageTypeCode::Image, 20, true, {}},
        {1, MessageTypeCode::Image, 20, false, {}},
        {5, MessageTypeCode::Video, 13, true, QStringLiteral("wxt:whatsappcirclegif")},
        {5, MessageTypeCode::Video, 81, true, QStringLiteral("svg:play-circle-fill")},
        {5, MessageTypeCode::Video, 3, false, QStringLiteral("svg:play-circle-fill")},
        {5, MessageTypeCode::Video, 20, false, {}},
        {1, MessageTypeCode::Video, 54, true, QStringLiteral("svg:play-circle-fill")},
        {1, MessageTypeCode::Video, 11, false, QStringLiteral("wxt:whatsappcirclegif")},
        {1, MessageTypeCode::Video, 2, false, QStringLiteral("svg:play-circle-fill")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " code " << c.code);
        const auto record = add(QStringLiteral("v"), 2, c.type);
        record->setAttachmentFullKey(QStringLiteral("pic"));
        record->SetAdditionalInfo(QStringLiteral("MessageType"), c.code);
        const auto cell = cellFor(record, c.source);
        EXPECT_EQ(cell->SimpleBubble(), c.simple);
        for (const QString& mark :
             {QStringLiteral("wxt:whatsappcirclegif"), QStringLiteral("svg:play-circle-fill")})
            EXPECT_EQ(hasIcon(*cell, mark), mark == c.mark) << qPrintable(mark);
        if (c.simple) {
            // The bubble with the time sits under the picture; its width is the reserve text's.
            const double picH = cell->MainBitmap()->destRect2().size.height();
            // The time bubble's top is 9 plus the height of the drawn picture.
            EXPECT_EQ(cell->MainBubbleOffset().y(), 9 + picH);
            EXPECT_EQ(cell->MainBubbleSize().width(), cell->FTextOriRect2().size.width());
        }
    }
}

TEST_F(SSMessageCellWhatsAppTest, VoiceContactDocumentWaitingAndLocation) {
    const auto voice = add(QStringLiteral("voice"), 2, MessageTypeCode::Audio);
    const auto voiceCell = cellFor(voice);
    // A voice note bubble is 240x68. The time keeps 48 from the right, and the play icon is 36
    // square at (13, 16).
    EXPECT_EQ(voiceCell->MainBubbleSize(), QSizeF(240, 68));
    EXPECT_EQ(voiceCell->FTimeOriRect2().rightBorder, 48);
    EXPECT_EQ(icon(*voiceCell, QStringLiteral("svg:play-fill")), QRectF(13, 16, 36, 36));
    // A quoted voice note: the record carries a text-quote tag and caption, so a quote box sits
    // above the player.
    const auto quoting = add(QStringLiteral("voice2"), 1, MessageTypeCode::Audio);
    quoting->SetAdditionalInfo(QStringLiteral("Reply_Type"), QStringLiteral("<0a>"));
    quoting->SetAdditionalInfo(QStringLiteral("Reply_Content_Caption"), QStringLiteral("earlier"));
    const auto quotingCell = cellFor(quoting);
    const double boxH = quotingCell->FBubbleInBubbleRect2().size.height();
    EXPECT_EQ(quotingCell->FTextOriRect2().size.height(), 62);
    EXPECT_EQ(quotingCell->FTimeOriRect2().rightBorder, 44);
    // The voice block is 62 high and the 36 play icon is centred in it below the quote box. That
    // puts it at y = trunc(box height) - 6 + 13.
    EXPECT_EQ(icon(*quotingCell, QStringLiteral("svg:play-fill")).y(),
              std::trunc(boxH) - 6 + (62 - 36) / 2.0);

    const auto contact =
        add(QStringLiteral("card"), 2, MessageTypeCode::ContactCard, QStringLiteral("Ada Lovelace"));
    const auto contactCell = cellFor(contact);
    // The contact name is measured with the incoming reserve and a line break, with 9 above and 9
    // below.
    const QSizeF s = textSize(QStringLiteral("Ada Lovelace AAAA\r\n"));
    EXPECT_EQ(contactCell->FTextOriRect2().size.height(), 9 + 9 + std::ceil(s.height()));
    // The contact icon area is 13 + 40 wide and 7 + 9 + 40 high.
    EXPECT_EQ(contactCell->FPngIconRect2().size, QSizeF(13 + 40, 7 + 9 + 40));
    EXPECT_TRUE(hasIcon(*contactCell, QStringLiteral("png:whatsappcontact22x")));
    EXPECT_TRUE(hasIcon(*contactCell, QStringLiteral("svg:chevron-right")));

    // With only a size, the description is "2 MB" and no extension badge is drawn.
    const auto sizeOnly = add(QStringLiteral("doc1"), 2, MessageTypeCode::File);
    sizeOnly->SetAdditionalInfo(QStringLiteral("MEDIANAME"), QStringLiteral("report.pdf"));
    sizeOnly->SetAdditionalInfo(QStringLiteral("ZFILESIZE"), QStringLiteral("2 MB"));
    const auto sizeCell = cellFor(sizeOnly);
    EXPECT_EQ(iconText(*sizeCell, QStringLiteral("wxt:whatsappfiledesc")), QStringLiteral("2 MB"));
    EXPECT_FALSE(hasIcon(*sizeCell, QStringLiteral("wxt:whatsappfileext")));
    // The document box is at least 180 wide and gets its own reply-bubble look.
    EXPECT_GE(sizeCell->FBubbleInBubbleRect2().size.width(), 180);
    EXPECT_FALSE(sizeCell->replyBubbleConfigKey().isEmpty());
    // With both a size and ZVCARDSTRING "PDF", the description joins them with " · " and "PDF"
    // becomes the badge. The text block then has no top border.
    const auto both = add(QStringLiteral("doc2"), 2, MessageTypeCode::File);
    both->SetAdditionalInfo(QStringLiteral("ZFILESIZE"), QStringLiteral("2 MB"));
    both->SetAdditionalInfo(QStringLiteral("ZVCARDSTRING"), QStringLiteral("PDF"));
    const auto bothCell = cellFor(both);
    EXPECT_EQ(iconText(*bothCell, QStringLiteral("wxt:whatsappfiledesc")), QStringLiteral("2 MB · PDF"));
    EXPECT_EQ(iconText(*bothCell, QStringLiteral("wxt:whatsappfileext")), QStringLiteral("PDF"));
    EXPECT_EQ(bothCell->FTextOriRect2().topBorder, 0);

    // An attachment still awaited shows a clock in an area 13 + 28 wide and 28 + 18 high.
    const auto waiting = add(QStringLiteral("wait"), 2, MessageTypeCode::AttachmentMissing);
    const auto waitingCell = cellFor(waiting);
    EXPECT_EQ(waitingCell->FPngIconRect2().size, QSizeF(13 + 28, 28 + 18));
    EXPECT_TRUE(hasIcon(*waitingCell, QStringLiteral("svg:clock-fill")));

    const auto place = add(QStringLiteral("place"), 2, MessageTypeCode::Location);
    const auto placeCell = cellFor(place);
    ASSERT_TRUE(placeCell->MainBitmap());
    const QImage map =
        common().getResourceByName(QStringLiteral("whatsappunknownlocation"), QStringLiteral("png"));
    ASSERT_FALSE(map.isNull());
    // With no map of its own, the bundled whatsappunknownlocation picture is shown at its own
    // size.
    EXPECT_EQ(placeCell->MainBitmap()->destRect2().size, QSizeF(map.size()));
    EXPECT_TRUE(hasIcon(*placeCell, QStringLiteral("svg:link-out")));
    // Once CONST_CURRENTTHEME_ANDROIDWHATSAPP is "1", a newly measured cell for the same place has
    // no link-out icon. TearDown clears the setting again.
    common().setVar(QStringLiteral("CONST_CURRENTTHEME_ANDROIDWHATSAPP"), QStringLiteral("1"));
    EXPECT_FALSE(hasIcon(*cellFor(place), QStringLiteral("svg:link-out")));
}

TEST_F(SSMessageCellWhatsAppTest, EventLayouts) {
    struct Case {
        quint64 source;
        qint64 code;
        QString text;
        QSizeF size;  // of the text block
        bool generated;
    };
    // Event codes 42 and 43 on source 5, and 26 and 46 on source 1, get a generated 90x36 text
    // block and a bubble look. Code 66 on source 5 gets 90x30. Code 7, and 42 on source 1, get
    // neither.
    const Case cases[] = {
        {5, 42, {}, {90, 36}, true}, {5, 43, {}, {90, 36}, true}, {1, 26, {}, {90, 36}, true},
        {1, 46, {}, {90, 36}, true}, {5, 66, {}, {90, 30}, true}, {5, 7, {}, {0, 0}, false},
        {1, 42, {}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " code " << c.code);
        const auto record = add(QStringLiteral("e"), 2, MessageTypeCode::Event, c.text);
        record->SetAdditionalInfo(QStringLiteral("MessageType"), c.code);
        const auto cell = cellFor(record, c.source);
        EXPECT_EQ(cell->FTextOriRect2().size, c.size);
        EXPECT_EQ(!cell->bubbleConfigKey().isEmpty(), c.generated);
    }
}

TEST_F(SSMessageCellWhatsAppTest, IconsAreDrawnByKeyOrder) {
    // The dictionary keeps its keys sorted: "cac:" before "png:", "svg:" and "wxt:".
    SSMessageCellWhatsApp cell(&services);
    cell.AddtoPngIconDictionary(QStringLiteral("wxt:a"), QRectF(0, 0, 1, 1));
    cell.AddtoPngIconDictionary(QStringLiteral("svg:star-fill"), QRectF(0, 0, 1, 1));
    cell.AddtoPngIconDictionary(QStringLiteral("svg:clock-fill"), QRectF(0, 0, 1, 1));
    cell.AddtoPngIconDictionary(QStringLiteral("png:b"), QRectF(0, 0, 1, 1));
    cell.AddtoPngIconDictionary(QStringLiteral("cac:c"), QRectF(0, 0, 1, 1));
    // Adding a key that is already there replaces its rect instead of adding a second entry.
    cell.AddtoPngIconDictionary(QStringLiteral("cac:c"), QRectF(2, 2, 3, 3));
    QStringList order;
    for (const auto& [key, entry] : cell.FPngIconDictionary()) order << key;
    // Iteration follows the sorted keys, not the order they were added.
    EXPECT_EQ(order, QStringList({"cac:c", "png:b", "svg:clock-fill", "svg:star-fill", "wxt:a"}));
    EXPECT_EQ(cell.FPngIconDictionary().at(QStringLiteral("cac:c")).rect, QRectF(2, 2, 3, 3));
}

// Placement, hit test and row height must all agree on where the bubble is.
TEST_F(SSMessageCellWhatsAppTest, PlacementHeightAndHitTestAgree) {
    setSides(2, 2);
    const auto in = add(QStringLiteral("in"), 2, MessageTypeCode::Text, QStringLiteral("Hello"));
    const auto inCell = cellFor(in);
    const double W = inCell->MainBubbleSize().width();
    // The row starts at 12. With the columns at 2,2, an incoming bubble starts at 120, and the hit
    // test takes x from 120 to 120 + W, both ends included.
    const QRectF row(12, 0, 800 - 12, 0);
    EXPECT_EQ(inCell->bubbleRectInFrame(*in, row).x(), 120);
    EXPECT_FALSE(inCell->mouseInBubble(QPointF(119, 500)));
    EXPECT_TRUE(inCell->mouseInBubble(QPointF(120, 3)));
    EXPECT_TRUE(inCell->mouseInBubble(QPointF(120 + W, 3)));
    EXPECT_FALSE(inCell->mouseInBubble(QPointF(121 + W, 3)));

    struct Case {
        quint64 source;
        qint64 status;
        double delivered;
        qint64 code;
        double gap;
    };
    // An outgoing bubble's x is 788 minus its width, minus 92 for the right column, minus a 24 gap
    // in the cases where DeliveryMarks puts the mark outside the bubble.
    const Case cases[] = {
        {5, 2, 0, 0, 0},  {5, 0, 1700000000, 0, 24}, {5, 0, 0, 0, 0},  {5, 1, 0, 0, 24},
        {1, 0, 0, 0, 24}, {1, 3, 0, 0, 24},          {1, 0, 0, 59, 0}, {1, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " status " << c.status);
        const auto out = add(QStringLiteral("out"), 1, MessageTypeCode::Text, QStringLiteral("Hi"));
        out->SetAdditionalInfo(QStringLiteral("MessageStatus"), c.status);
        out->SetAdditionalInfo(QStringLiteral("MessageType"), c.code);
        out->setUnixTimeDelivered(c.delivered);
        const auto cell = cellFor(out, c.source);
        const double w = cell->MainBubbleSize().width();
        const double x = cell->bubbleRectInFrame(*out, row).x();
        // Worked: a 60-wide bubble with an outside mark sits at 788 - 60 - 92 - 24 = 612.
        EXPECT_EQ(x, 788 - w - 92 - c.gap);
        // The hit test answers exactly on the painted bubble.
        EXPECT_TRUE(cell->mouseInBubble(QPointF(x, 0)));
        EXPECT_TRUE(cell->mouseInBubble(QPointF(x + w, 0)));
        EXPECT_FALSE(cell->mouseInBubble(QPointF(x - 1, 0)));
        EXPECT_FALSE(cell->mouseInBubble(QPointF(x + w + 1, 0)));
    }

    // Row height: the bubble, 6 above, and the reaction bubble less the 6 it overlaps.
    setSides(0, 0);
    const auto plain = add(QStringLiteral("plain"), 2, MessageTypeCode::Text, QStringLiteral("Hi"));
    const auto plainCell = cellFor(plain);
    // Without reactions, the row is the bubble plus 6.
    EXPECT_EQ(plainCell->getHeight(), plainCell->MainBubbleSize().height() + 6);
    plain->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("👍"), 1}});
    const auto reacted = cellFor(plain);
    EXPECT_GT(reacted->FReactionBubbleSize().height(), 0);
    EXPECT_EQ(reacted->getHeight(),
              reacted->MainBubbleSize().height() + 6 + reacted->FReactionBubbleSize().height());
    // The worked example: a 40-point bubble with a 24-point reaction bubble is 40 + 12 + 18.
    EXPECT_EQ(40 + 6 + 6 + (24 - 6), 70);
    // A sender column taller than the row lifts it.
    setSides(2, 0);
    // Six name lines make the sender column taller than the bubble. plainCell is not measured
    // again, so getHeight reads the names and the setting when it is called.
    services.names = QStringLiteral("A\nB\nC\nD\nE\nF");
    const double tall = plainCell->getHeight();
    EXPECT_GT(plainCell->senderInfoHeightDetailSize().height(), plainCell->MainBubbleSize().height());
    EXPECT_EQ(tall, plainCell->senderInfoHeightDetailSize().height() + 6);
    services.names = QStringLiteral("Ada");
}

TEST_F(SSMessageCellWhatsAppTest, QuotedKinds) {
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QByteArray jpeg, png;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG");
        QBuffer pngBuffer(&png);
        pngBuffer.open(QIODevice::WriteOnly);
        photo.save(&pngBuffer, "PNG");
    }
    // Only Bea's address is in the address book. Any other address is shown as it is.
    services.addressBook.insert(QStringLiteral("123@s.whatsapp.net"), QStringLiteral("Bea"));
    struct Case {
        QString tag;
        QString caption;
        QVariant duration;
        QString jid;
        QByteArray thumb;
        bool found;
        QString line;
        QString iconName;
        QString author;
        bool thumbnail;
    };
    const QString bea = QStringLiteral("123@s.whatsapp.net");
    // Reply_Type picks the quoted kind: <01> and <0a> quote text (only <0a> shows an author), <1a>
    // a photo, <22> a contact, <2a> a location, <3a> a document, <42> audio, <4a> a video, <4b> a
    // video message and <4c> a live location. An unknown or missing tag gives no quote. Jid "0"
    // reads "You ". A location ignores its caption, and audio shows its duration, 65 as "1:05" and
    // none as "0:00".
    const Case cases[] = {
        {"<01>", "hello", {}, bea, {}, true, "hello", "", "", false},
        {"<0a>", "hello", {}, bea, {}, true, "hello", "", "Bea", false},
        {"<1a>", "", {}, "0", jpeg, true, "Photo", "whatsappreplyphoto2x", "You ", true},
        {"<1a>", "cap", {}, "0", png, true, "cap", "whatsappreplyphoto2x", "You ", false},
        {"<22>",
         "Ada",
         {},
         "999@s.whatsapp.net",
         {},
         true,
         "Ada",
         "whatsappreplycontact2x",
         "999@s.whatsapp.net",
         false},
        {"<2a>", "ignored", {}, bea, jpeg, true, "Location", "whatsappreplylocation2x", "Bea", true},
        {"<3a>", "file.pdf", {}, bea, jpeg.left(2), true, "file.pdf", "whatsappreplydoc2x", "Bea", false},
        {"<42>", "", 65, bea, {}, true, "1:05", "whatsappreplyaudio2x", "Bea", false},
        {"<42>", "", {}, bea, {}, true, "0:00", "whatsappreplyaudio2x", "Bea", false},
        {"<4a>", "", {}, bea, jpeg, true, "Video", "whatsappreplyvideo2x", "Bea", true},
        {"<4b>", "", {}, bea, {}, true, "Video Message", "whatsappreplyvideo2x", "Bea", false},
        {"<4c>", "x", {}, bea, {}, true, "Live location", "whatsappreplylivelocation2x", "Bea", false},
        {"<99>", "x", {}, bea, {}, false, "", "", "", false},
        {"", "x", {}, bea, {}, false, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.tag + QLatin1Char(' ') + c.caption));
        const auto record = add(QStringLiteral("q"), 2, MessageTypeCode::Text, QStringLiteral("reply"));
        if (!c.tag.isEmpty()) record->SetAdditionalInfo(QStringLiteral("Reply_Type"), c.tag);
        record->SetAdditionalInfo(QStringLiteral("Reply_Content_Caption"), c.caption);
        if (c.duration.isValid())
            record->SetAdditionalInfo(QStringLiteral("Reply_Content_MOVIEDURATION"), c.duration);
        record->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid"), c.jid);
        if (!c.thumb.isEmpty()) record->SetAdditionalInfo(QStringLiteral("Reply_Content_ThumbData"), c.thumb);
        const auto cell = cellFor(record, 5);
        QString tag, line, author, iconName;
        bool thumb = false;
        EXPECT_EQ(cell->GetReplyInfo(*record, tag, line, author, iconName, thumb), c.found);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(iconName, c.iconName);
        EXPECT_EQ(author, c.author);
        // Thumbnails appear for the JPEG photo without a caption, the location and the video. The
        // PNG photo with a caption and the two-byte document data give none.
        EXPECT_EQ(!cell->FReplyThumbBitmap().isNull(), c.thumbnail);
        EXPECT_EQ(cell->FBubbleInBubbleRect2().size.height() > 0, c.found);
        if (c.found) {
            // The author line takes at least 15 points even when empty.
            EXPECT_GE(cell->FBubbleInBubbleRect2().size.height(), 15 + 20 + 7 + 7 + 9 + 9);
            EXPECT_EQ(cell->FBubbleInBubbleRect2().size.width(), cell->MainBubbleSize().width());
            EXPECT_EQ(cell->FTextOriRect2().topBorder, 0);
            EXPECT_EQ(cell->FPngIconReplyDictionary().count(c.iconName), c.iconName.isEmpty() ? 0u : 1u);
        }
        if (c.thumbnail) {
            // The thumbnail is square, with a side equal to the quote box height less 18, give or
            // take a point.
            const double side = cell->FBubbleInBubbleRect2().size.height() - 14 - 4;
            EXPECT_NEAR(cell->FReplyThumbBitmap().width(), side, 1);
            EXPECT_NEAR(cell->FReplyThumbBitmap().height(), side, 1);
        }
    }
    // On an iPhone source the owner's own address is "You " too.
    services.owner = QStringLiteral("555@s.whatsapp.net");
    const auto own = add(QStringLiteral("own"), 2, MessageTypeCode::Text, QStringLiteral("r"));
    own->SetAdditionalInfo(QStringLiteral("Reply_Type"), QStringLiteral("<0a>"));
    own->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid"),
                           QStringLiteral("555@s.whatsapp.net"));
    EXPECT_EQ(cellFor(own, 1)->AttributedStringReplyContactName().text, QStringLiteral("You "));
    EXPECT_EQ(cellFor(own, 5)->AttributedStringReplyContactName().text, QStringLiteral("555@s.whatsapp.net"));
}

TEST_F(SSMessageCellWhatsAppTest, ReactionWidths) {
    const QFont font = AppFont::font(12);
    const auto width = [&](const QString& text) { return TextLayer::measure(text, font, 60).width(); };
    struct Case {
        QVariantMap reactions;
        double expected;
    };
    // Pill widths: one emoji with a count of 1 is its width + 16. Two emoji with a total of 2 are
    // both emoji, the count, 14, 4 and 2. One emoji with a count of 3 is the emoji, the count, 14,
    // 2 and 2. An empty map still gives a 14-wide pill.
    const Case cases[] = {
        {{{QStringLiteral("A"), 1}}, width(QStringLiteral("A")) + 16},
        {{{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}},
         width(QStringLiteral("A")) + width(QStringLiteral("B")) + width(QStringLiteral("2")) + 14 + 4 + 2},
        {{{QStringLiteral("A"), 3}}, width(QStringLiteral("A")) + width(QStringLiteral("3")) + 14 + 2 + 2},
        {{}, 14},
    };
    for (const Case& c : cases) {
        const auto record = add(QStringLiteral("r"), 2, MessageTypeCode::Text, QStringLiteral("x"));
        record->SetAdditionalInfo(QStringLiteral("MessageReaction"), c.reactions);
        const auto cell = cellFor(record);
        EXPECT_DOUBLE_EQ(cell->FReactionBubbleSize().width(), c.expected);
        EXPECT_FALSE(cell->reactionBubbleConfigKey().isEmpty());
        EXPECT_EQ(cell->reactionBubbleConfigKey(), cell->reactionBubbleConfigKeyP());
    }
    // No MessageReaction at all gives a zero pill, unlike the empty map above.
    const auto none = add(QStringLiteral("n"), 2, MessageTypeCode::Text, QStringLiteral("x"));
    EXPECT_EQ(cellFor(none)->FReactionBubbleSize(), QSizeF(0, 0));
}

TEST_F(SSMessageCellWhatsAppTest, CallCards) {
    struct Case {
        quint64 source;
        quint64 direction;
        QVariant callType, group, duration;
        double width;
        QString symbol, first, second;
    };
    // The symbol names the call's direction and kind, and whether it counts as missed. An
    // unanswered outgoing call gets "-missed" on source 5 but not on source 1. A missed video call
    // is 200 wide and a group call 240, with the invited count before the call-back text.
    const Case cases[] = {
        {1,
         2,
         {},
         {},
         0,
         180,
         "circle-fffffftelephone-inbound-fill-missed",
         "Voice call",
         "Tap to call back"},
        {5,
         2,
         1,
         {},
         0,
         200,
         "circle-ffffffcamera-video-fill-in-missed",
         "Missed video call",
         "Tap to call back"},
        {5, 2, 1, {}, 30, 180, "circle-ffffffcamera-video-fill-in", "Video call", "30 sec"},
        {5, 1, {}, {}, 42, 180, "circle-effae9telephone-outbound-fill", "Voice call", "42 sec"},
        {5, 1, {}, {}, 0, 180, "circle-effae9telephone-outbound-fill-missed", "Voice call", "No answer"},
        {1, 1, {}, {}, 0, 180, "circle-effae9telephone-outbound-fill", "Voice call", "No answer"},
        {1, 1, 1, {}, 0, 180, "circle-effae9camera-video-fill-out", "Video call", "No answer"},
        {5,
         2,
         {},
         4,
         {},
         240,
         "circle-fffffftelephone-inbound-fill-missed",
         "Group call",
         "4 invited · Tap to call back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.symbol));
        const auto record = add(QStringLiteral("c"), c.direction, MessageTypeCode::Event);
        // Calls are event code 59 on source 1 and 90 on source 5.
        record->SetAdditionalInfo(QStringLiteral("MessageType"), c.source == 1 ? 59 : 90);
        if (c.callType.isValid())
            record->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_CALLTYPE"), c.callType);
        if (c.group.isValid())
            record->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_GROUPCALL"), c.group);
        if (c.duration.isValid())
            record->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_DURATION"), c.duration);
        const auto cell = cellFor(record, c.source);
        // Every call card box is 80 high.
        EXPECT_EQ(cell->FBubbleInBubbleRect2().size.height(), 80);
        EXPECT_GE(cell->FBubbleInBubbleRect2().size.width(), c.width);
        // The bubble width is the insets plus the card width less 8, never below 0. For a 180 card
        // on screen that is 13 + 8 + 180 - 8 = 193.
        EXPECT_EQ(cell->MainBubbleSize().width(),
                  std::max(cell->GetBorderInBubbleLeft(*record) + cell->GetBorderInBubbleRight(*record) +
                               c.width - 8.0,
                           0.0));
        // The icon key is "cac:whatsapp" plus the symbol plus "72.00000072.000000". The picture
        // itself is stored in commonController under the same key without "cac:".
        const QString key =
            QStringLiteral("cac:whatsapp%1%2").arg(c.symbol).arg(QStringLiteral("72.00000072.000000"));
        EXPECT_TRUE(hasIcon(*cell, key)) << qPrintable(key);
        EXPECT_FALSE(common().getVar(key.mid(4)).value<QImage>().isNull());
        EXPECT_EQ(iconText(*cell, QStringLiteral("wxt:whatsappcall1")), c.first);
        EXPECT_EQ(iconText(*cell, QStringLiteral("wxt:whatsappcall2")), c.second);
        // The call icon sits at x 20 when incoming and 14 when outgoing.
        EXPECT_EQ(icon(*cell, key).x(), c.direction == 2 ? 20 : 14);
    }
}

TEST_F(SSMessageCellWhatsAppTest, DeliveryMarks) {
    struct Case {
        quint64 source;
        qint64 status;
        double delivered;
        qint64 code;
        QString mark;
        bool outside;
    };
    // Source 1 maps status 1 to check2, 2 and 6 to check2-all, 5 and 8 to the blue one and 9 to
    // the stopwatch. It maps 0 and 3 to an exclamation outside the bubble, and 4 or code 59 to
    // nothing. Source 5 maps 4, 5 and 13 to the three checks and 0 to the stopwatch, or to the
    // exclamation once a delivered time is set. It maps 1 to the exclamation and 2 to nothing.
    const Case cases[] = {
        {1, 1, 0, 0, "check2", false},
        {1, 2, 0, 0, "check2-all", false},
        {1, 6, 0, 0, "check2-all", false},
        {1, 5, 0, 0, "check2-all-blue", false},
        {1, 8, 0, 0, "check2-all-blue", false},
        {1, 9, 0, 0, "stopwatch", false},
        {1, 0, 0, 0, "exclamation-circle-fill", true},
        {1, 3, 0, 0, "exclamation-circle-fill", true},
        {1, 0, 0, 59, "", false},
        {1, 4, 0, 0, "", false},
        {5, 4, 0, 0, "check2", false},
        {5, 5, 0, 0, "check2-all", false},
        {5, 13, 0, 0, "check2-all-blue", false},
        {5, 0, 0, 0, "stopwatch", false},
        {5, 0, 1700000000, 0, "exclamation-circle-fill", true},
        {5, 1, 0, 0, "exclamation-circle-fill", true},
        {5, 2, 0, 0, "", false},
    };
    const QStringList marks = {"check2", "check2-all", "check2-all-blue", "stopwatch",
                               "exclamation-circle-fill"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " status " << c.status);
        const auto record = add(QStringLiteral("s"), 1, MessageTypeCode::Text, QStringLiteral("sent"));
        record->SetAdditionalInfo(QStringLiteral("MessageStatus"), c.status);
        record->SetAdditionalInfo(QStringLiteral("MessageType"), c.code);
        record->setUnixTimeDelivered(c.delivered);
        const auto cell = cellFor(record, c.source);
        for (const QString& mark : marks)
            EXPECT_EQ(hasIcon(*cell, QStringLiteral("svg:") + mark), mark == c.mark) << qPrintable(mark);
        if (c.mark.isEmpty()) continue;
        const QRectF place = icon(*cell, QStringLiteral("svg:") + c.mark);
        const QSizeF bubble = cell->MainBubbleSize();
        // An outside mark is 16 square, 2 right of the bubble and centred on its height with
        // rounding. A 40-high bubble puts it at y 12.
        if (c.outside) {
            EXPECT_EQ(place, QRectF(bubble.width() + 2, std::round((bubble.height() - 16) / 2), 16, 16));
        } else {
            // An inside mark ends 13 before the bubble's right edge and stays above its bottom.
            EXPECT_EQ(place.x(), bubble.width() - 13 - 16);
            EXPECT_LT(place.bottom(), bubble.height());
        }
    }
    // Received messages get no mark.
    const auto in = add(QStringLiteral("in"), 2, MessageTypeCode::Text, QStringLiteral("x"));
    in->SetAdditionalInfo(QStringLiteral("MessageStatus"), 5);
    for (const QString& mark : marks) EXPECT_FALSE(hasIcon(*cellFor(in), QStringLiteral("svg:") + mark));
}

// Durations are m:ss under an hour and h:mm:ss from 3600 on, so 3725 is 1:02:05.
TEST_F(SSMessageCellWhatsAppTest, DurationsAndSenderColumns) {
    const std::pair<quint64, const char*> durations[] = {
        {0, "0:00"}, {59, "0:59"}, {65, "1:05"}, {3600, "1:00:00"}, {3725, "1:02:05"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(SSMessageCellWhatsApp::SecondToDateTimeString(seconds), QLatin1String(text));

    const auto record = add(QStringLiteral("m"), 2, MessageTypeCode::Text, QStringLiteral("x"));
    // Setting 0 leaves the sender column without width. Setting 1 fills the simple text and
    // setting 2 the detail text, and both read "Sent To Ada" for this record.
    for (int setting : {0, 1, 2}) {
        SCOPED_TRACE(setting);
        setSides(setting, 0);
        const auto cell = cellFor(record);
        if (setting == 0) {
            EXPECT_EQ(cell->FSenderInfoOriSize().width(), 0);
        } else {
            const AttributedText& text =
                setting == 2 ? cell->AttributedStringSenderDetail() : cell->AttributedStringSenderSimple();
            EXPECT_EQ(text.text, QStringLiteral("Sent To Ada"));
            EXPECT_GT(cell->FSenderInfoOriSize().width(), 0);
        }
        // The detail size is "From:\nAda" in the 9-point font at 100 wide, rounded up, whatever
        // the setting.
        cell->calcSizeDateAndSenderInfo();
        const QFont font = AppFont::font(9);
        const QSizeF detail = TextLayer::measure(QStringLiteral("From:\nAda"), font, 100);
        EXPECT_EQ(cell->senderInfoHeightDetailSize(),
                  QSizeF(std::ceil(detail.width()), std::ceil(detail.height())));
        // Painting with both columns off draws nothing.
        if (setting == 0) {
            QImage page(400, 100, QImage::Format_ARGB32_Premultiplied);
            page.fill(Qt::white);
            QPainter painter(&page);
            cell->PaintOnCanvas_SenderLeftAndTimeRight(painter, QRectF(12, 0, 388, 100));
            painter.end();
            QImage blank(400, 100, QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::white);
            // Compared with a blank white page of the same size and format.
            EXPECT_EQ(page, blank);
        }
    }
}

}  // namespace
