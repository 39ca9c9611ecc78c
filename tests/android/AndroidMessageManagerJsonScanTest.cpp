#include "android/AndroidMessageManagerJsonScan.h"
#include "android/CustomizedDataJson.h"

#include <gtest/gtest.h>

// The quick scan must answer exactly as the full JSON reader wherever it accepts a text, and
// refuse everything it cannot answer for certain.
TEST(AndroidMessageManagerJsonScan, AgreesWithTheFullReaderOrRefuses) {
    struct Case {
        const char* json;
        bool plain;  // the scan's form: it must accept it
    } cases[] = {
        {R"({"hidden":"1","creator":"com.app","sub_id":3})", true},
        {R"({ "hidden" : 1 , "x" : null, "t": true, "f": false })", true},
        {R"({"hidden":"0","n":-42})", true},
        {R"({})", true},
        {R"({"hidden":1.0})", false},               // fraction: the full reader decides
        {R"({"a":"b\"c"})", false},                 // escape
        {R"({"a":{"b":1}})", false},                // nesting
        {R"({"a":1,"a":2})", false},                // repeated name
        {R"({"a":1234567890123456})", false},       // more than 15 digits
        {R"({"a":"é"})", false},                    // not ASCII
        {R"([1,2])", false},
        {R"({"a":1)", false},
        {"", false},
        {"not json", false},
    };
    const QLatin1StringView keys[] = {QLatin1StringView("hidden"), QLatin1StringView("creator"),
                                      QLatin1StringView("sub_id"), QLatin1StringView("x"),
                                      QLatin1StringView("t"), QLatin1StringView("f"),
                                      QLatin1StringView("n"), QLatin1StringView("missing")};
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.json);
        AndroidMessageManagerJsonScan scan;
        const bool accepted = scan.parse(QStringView(text));
        EXPECT_EQ(accepted, c.plain) << c.json;
        if (!accepted) continue;
        EXPECT_EQ(scan.hidden(), CustomizedDataJson::GetHiddenInCustomizedDataJson(text)) << c.json;
        for (const auto key : keys) {
            EXPECT_EQ(scan.value(key), CustomizedDataJson::GetValueInCustomizedDataJson(text, QString(key)))
                << c.json << " " << key.data();
        }
    }
}
