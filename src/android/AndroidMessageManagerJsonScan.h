#pragma once

#include "android/CustomizedDataJson.h"

#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringView>

#include <vector>

// A quick reader of the JSON column customized_data_json for the members the Android reader
// needs on every row. The storage writes a flat object of plain ASCII strings and integers;
// the scan takes exactly that form (an object of members without escapes, nesting, fractions
// or repeated names, whose values are such strings, integers of up to 15 digits, true, false
// or null) and answers as CustomizedDataJson would. Any other text, valid JSON or not, is
// refused, and the caller asks CustomizedDataJson instead: the scan only spares the full
// parse where its answer is certain.
class AndroidMessageManagerJsonScan {
public:
    // False when the text is not of the plain form; the members are then undefined.
    bool parse(QByteArrayView text);
    bool parse(QStringView text);

    // As CustomizedDataJson::GetValueInCustomizedDataJson, after a successful parse.
    QString value(QLatin1StringView key) const;
    // As CustomizedDataJson::GetHiddenInCustomizedDataJson, after a successful parse.
    bool hidden() const;
    // As CustomizedDataJson::GetAddressInCustomizedDataJson for a record of direction 1 or 2,
    // after a successful parse. Returns false (and changes nothing) in the one case the scan
    // leaves to the full reader: more than one member naming a SIM identity.
    bool addresses(QMap<qint64, QString>& addressList, const CustomizedDataJson::SimTables& sims,
                   QString& sender) const;

private:
    enum class Kind : char { String, Integer, True, False, Null };
    // Names and string values are views into the parsed text, which must outlive the queries.
    struct Member {
        QLatin1StringView name;
        Kind kind;
        qint64 integer;
        QLatin1StringView string;
    };
    QString valueText(const Member& member) const;
    const Member* find(QLatin1StringView key) const;

    QByteArray wideCopy_;  // the ASCII of a UTF-16 text, reused from call to call
    std::vector<Member> members_;
};
