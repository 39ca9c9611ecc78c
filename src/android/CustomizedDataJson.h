#pragma once

#include "model/TMessageRecord.h"

#include <QHash>
#include <QMap>
#include <QString>

// The readers of the JSON column customized_data_json, which holds every cell of a received
// row that the column whitelist does not name. They never fail: no text, empty text, text
// that is not a JSON object or a missing member gives their empty result. Pure functions of
// their arguments: callable on any thread.
namespace CustomizedDataJson {

// A string member unchanged, a number as its decimal text (true/false as "1"/"0"), anything
// else (or nothing) as the empty string.
QString GetValueInCustomizedDataJson(const QString& json, const QString& key);

// True when the member "hidden" is the string "1" or a number whose integer value is 1.
bool GetHiddenInCustomizedDataJson(const QString& json);

// The SIM tables of the Android reader: SIM identity -> SIM row id, SIM row id -> own number.
struct SimTables {
    const QHash<QString, QString>* imsiToSimId = nullptr;
    const QHash<QString, QString>* simIdToNumber = nullptr;
};

// The addresses of one MMS from its pdu row's JSON: enters every address of the row into
// addressList (order number -> address, numbered on from its size) and returns the sender
// address (for a record whose Direction is 1 or 2), falling back to the own number of the
// row's SIM when the sender is the empty address. Only the address members present are
// visited, in ascending index order.
QString GetAddressInCustomizedDataJson(const QString& json, const TMessageRecord& record,
                                       QMap<qint64, QString>& addressList, const SimTables& sims);

// Spaces, "+", "-", "(" and ")" removed, unless the address is an e-mail address.
QString addressClean(const QString& address);

}  // namespace CustomizedDataJson
