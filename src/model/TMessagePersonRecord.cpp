/*
 * Gives a person's contact picture and the initials to draw on it. getIcon decodes the stored
 * picture bytes and falls back to getIconSMSDefault, which takes a shared resource image chosen by
 * whether the person has a given or family name and fills the initials through initialsFor. The
 * helpers above take whole first characters so a surrogate pair is never split.
 */
#include "model/TMessagePersonRecord.h"

#include "model/commonController.h"

#include <QTextBoundaryFinder>

namespace {

// The first user-perceived character: surrogate pairs and combining marks stay together.
QString firstGrapheme(const QString& text) {
    if (text.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary gives -1 when there is no boundary; taking one unit then keeps the result
    // non-empty.
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1);
}

// "Takes three or more bytes in UTF-8": its first code point lies at U+0800 or above.
bool isWide(const QString& grapheme) {
    if (grapheme.isEmpty()) return false;
    // "é" (U+00E9) is not wide, while a CJK character at U+4E00 or above is.
    const char32_t cp = grapheme.toUcs4().value(0);
    return cp >= 0x800;
}

// The first character of a name, never half of a surrogate pair.
QString firstCodePoint(const QString& text) {
    if (text.isEmpty()) return {};
    // Takes a code point, not a grapheme: a base letter followed by a combining mark gives the
    // letter alone.
    const int n = (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) ? 2 : 1;
    return text.left(n);
}

}  // namespace

TMessagePersonRecordPtr TMessagePersonRecord::copy() const {
    auto c = std::make_shared<TMessagePersonRecord>();
    c->m_Key = m_Key;
    c->m_FirstName = m_FirstName;
    c->m_LastName = m_LastName;
    c->m_FullName = m_FullName;
    c->m_NickName = m_NickName;
    c->m_Organization = m_Organization;
    c->m_icon = m_icon;
    return c;
}

bool TMessagePersonRecord::isSame(const TMessagePersonRecord& other) const {
    return m_FirstName == other.m_FirstName && m_LastName == other.m_LastName &&
           m_FullName == other.m_FullName && m_Organization == other.m_Organization &&
           m_NickName == other.m_NickName;
}

QString TMessagePersonRecord::initialsFor(const QString& firstName, const QString& lastName) {
    if (!firstName.isEmpty() && !lastName.isEmpty()) {
        const QString family = firstGrapheme(lastName);
        const QString given = firstGrapheme(firstName);
        // The family name is tested first: a wide first character there wins even when the given
        // name's is wide too.
        if (isWide(family)) return family;
        if (isWide(given)) return given;
        // "José" and "Álvarez" both start narrow, so the result is "JÁ".
        return (given + family).toUpper();
    }
    const QString& only = firstName.isEmpty() ? lastName : firstName;
    // One name: "zoe" gives "Z"; neither name gives empty.
    return firstCodePoint(only).toUpper();
}

QImage TMessagePersonRecord::getIconSMSDefault(QString* initials) const {
    const bool named = !m_FirstName.isEmpty() || !m_LastName.isEmpty();
    const QImage shared = commonController::sharedInstance().getResourceByKey(
        named ? QStringLiteral("png-smscontact2.2x") : QStringLiteral("png-smscontact1.2x"));
    // initials is written only for a named person and a non-null pointer.
    if (named && initials) *initials = initialsFor(m_FirstName, m_LastName);
    // copy() detaches the result from the shared resource image.
    return shared.copy();
}

QImage TMessagePersonRecord::getIcon(QString* drawString) const {
    // Bytes that fail to decode fall through to the default picture, as does an empty field.
    if (!m_icon.isEmpty()) {
        QImage own = QImage::fromData(m_icon);
        if (!own.isNull()) return own;
    }
    return getIconSMSDefault(drawString);
}
