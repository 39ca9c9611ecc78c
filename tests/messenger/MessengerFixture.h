#pragma once

#include "messenger/MessengerMessageManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable texts in the tests' failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Messenger downloads and working databases written by the tests themselves.
class MessengerFixture {
public:
    MessengerFixture();

    QString root() const { return dir_.path() + QLatin1Char('/'); }
    // Writes bytes to root + relative, making the folders.
    void write(const QString& relative, const QByteArray& bytes) const;
    // The object as the plain download writes it: compact, each non-ASCII character as the
    // escapes of its UTF-8 bytes.
    void writePlainJson(const QString& relative, const QJsonObject& object) const;
    // The object as the encrypted export writes it: real UTF-8.
    void writeJson(const QString& relative, const QJsonObject& object) const;
    static QByteArray plainJson(const QJsonObject& object);

    // The "fbm" template unpacked to root + "fbm.db" and a reader pointed at it.
    QString unpackTemplate() const;
    std::unique_ptr<MessengerMessageManager> reader() const;

    // The rows of a query, each as its columns joined by "|" (NULL as "<null>").
    QStringList rows(const QString& sql) const;

    // A record's fields in one line: key, type, direction, account, time, text, reactions.
    static QString describe(const TMessageRecord& record);
    // The records of a conversation in chain order.
    static QStringList chain(MessengerMessageManager& reader, const QString& conversationKey);

private:
    QTemporaryDir dir_;
};
