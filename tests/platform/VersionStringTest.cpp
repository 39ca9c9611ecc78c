/*
 * Tests parsing dotted version text into major, minor and patch, and choosing one of three system
 * version readings. Per the cases, parsing fails only on empty text. Each dot-separated piece
 * gives its leading number, with an optional sign; a piece without one reads 0, and pieces past
 * the third are dropped.
 */
#include "platform/VersionString.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionString, ParsesDottedTexts) {
    struct Case {
        const char* text;
        bool result;
        VersionTriple version;
    };
    const Case cases[] = {
        {"17.4", true, {17, 4, 0}},      {"13.4.1", true, {13, 4, 1}},     {"14", true, {14, 0, 0}},
        {"", false, {0, 0, 0}},          {"1..3", true, {1, 0, 3}},        {"2.9.1.7", true, {2, 9, 1}},
        {"11 beta.2", true, {11, 2, 0}}, {"x.5", true, {0, 5, 0}},         {" -3.+4.7z", true, {-3, 4, 7}},
        {".", true, {0, 0, 0}},          {"2.21.10.5", true, {2, 21, 10}},
    };
    for (const Case& c : cases) {
        // The outputs start at 9, so each check shows they were written. Even failing empty text
        // must leave all three at 0.
        qint64 major = 9, minor = 9, patch = 9;
        EXPECT_EQ(parseVersionString(QString::fromUtf8(c.text), major, minor, patch), c.result) << c.text;
        EXPECT_EQ((VersionTriple{major, minor, patch}), c.version) << c.text;
    }
}

TEST(VersionString, ChoosesAmongReadingsByMajorOnly) {
    struct Case {
        SystemVersionReadings readings;
        VersionTriple chosen;
    };
    // Only majors are compared: B wins over A on a tie, and C only with a strictly greater major.
    // The winner keeps its own minor and patch. For majors 14, 13 and 14, the first reading is
    // chosen because C merely ties.
    const Case cases[] = {
        {{{10, 16, 0}, {0, 0, 0}, {13, 1, 0}}, {13, 1, 0}},
        {{{13, 0, 0}, {13, 2, 1}, {0, 0, 0}}, {13, 2, 1}},   // a tie goes to B
        {{{14, 0, 0}, {13, 9, 9}, {14, 2, 0}}, {14, 0, 0}},  // C must beat the major
        {{{13, 5, 5}, {14, 1, 2}, {0, 0, 0}}, {14, 1, 2}},   // the text wins with its minor and patch
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseSystemVersion(c.readings), c.chosen);
}

TEST(VersionString, SystemVersionCanBeReplaced) {
    // The hook replaces the readings that readMacOSVersion chooses from. It is reset to nullptr
    // afterwards so that the real readings are used, which the last check compares.
    setSystemVersionReadingsForTesting([] {
        return SystemVersionReadings{{6, 1, 0}, {12, 5, 3}, {12, 0, 0}};
    });
    qint64 major = 0, minor = 0, patch = 0;
    // With majors 6, 12 and 12, B beats A and C only ties, so B's 12.5.3 is chosen.
    readMacOSVersion(major, minor, patch);
    EXPECT_EQ((VersionTriple{major, minor, patch}), (VersionTriple{12, 5, 3}));
    setSystemVersionReadingsForTesting(nullptr);
    EXPECT_EQ(readMacOSVersion(), chooseSystemVersion(readSystemVersionReadings()));
}

}  // namespace
