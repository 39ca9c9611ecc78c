/*
 * Tests the Thrift wire form of the backup service's structs by writing struct bodies field by
 * field through a protocol and decoding them into the message types. The helpers `fields`,
 * `i32Field`, `stringField` and `boolField` build bodies no real writer would produce: wrong
 * types, duplicate ids, unknown ids, missing fields. `readError` turns a thrown TProtocolException
 * into its message so refusals can be compared as text. The tests cover the exact bytes written,
 * reading by id and type, the errors for missing required fields and out-of-range enums, a failed
 * read leaving its target unchanged, and equality, hashing and describe text.
 */
#include "LinkTestSupport.h"

#include "android/ThriftBackupMessages.h"

#include <gtest/gtest.h>

#include <thrift/protocol/TProtocolException.h>

#include <unordered_set>

using namespace LinkTest;
using apache::thrift::protocol::TProtocolException;
using namespace apache::thrift::protocol;

namespace {

// A struct body written field by field, for inputs our own writers never produce.
std::string fields(const std::function<void(TProtocol&)>& body, Wire wire = Wire::Binary) {
    // The body only writes fields; the stop marker and struct end are added here so every body
    // decodes as one complete struct.
    return encode(wire, [&](TProtocol& p) {
        p.writeStructBegin("x");
        body(p);
        p.writeFieldStop();
        p.writeStructEnd();
    });
}

void i32Field(TProtocol& p, int16_t id, int32_t value) {
    p.writeFieldBegin("f", T_I32, id);
    p.writeI32(value);
    p.writeFieldEnd();
}

void stringField(TProtocol& p, int16_t id, const std::string& value) {
    p.writeFieldBegin("f", T_STRING, id);
    p.writeString(value);
    p.writeFieldEnd();
}

void boolField(TProtocol& p, int16_t id, bool value) {
    p.writeFieldBegin("f", T_BOOL, id);
    p.writeBool(value);
    p.writeFieldEnd();
}

// Writes the fields a table cell requires: ids 1 to 3 as i32 with values 0, 7 and 1, then id 4 as
// the string "body" when withName is set. Leaving id 4 out gives a cell whose ColName is missing.
void cellFields(TProtocol& p, bool withName) {
    i32Field(p, 1, 0);
    i32Field(p, 2, 7);
    i32Field(p, 3, 1);
    if (withName) {
        stringField(p, 4, "body");
    }
}

// Only TProtocolException is caught, so any other exception still fails the test; a read that
// completes yields "(no error)".
std::string readError(const std::function<void()>& read) {
    try {
        read();
    } catch (const TProtocolException& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ThriftWire, WritesTheBytesOfTheServiceTypes) {
    // In the binary protocol each field is a type byte (08 for i32, 0B for string), a two-byte
    // big-endian id, then the value: four bytes for an i32, or a four-byte length followed by the
    // bytes for a string. The struct ends with the 00 stop byte. Here astsuccess is written as 1
    // and asterrorbreak as -1 (FF FF FF FF).
    EXPECT_EQ(toHex(encodeStruct(SResult{EResultType::astsuccess, "ok"})),
              toHex(hex("08 00 01 00 00 00 01  0B 00 02 00 00 00 02") + "ok" + hex("00")));
    EXPECT_EQ(toHex(encodeStruct(SResult{EResultType::asterrorbreak, ""})),
              toHex(hex("08 00 01 FF FF FF FF  0B 00 02 00 00 00 00  00")));
    // A struct with no fields is written as the stop byte alone.
    EXPECT_EQ(toHex(encodeStruct(ThriftBackup_GetBackupConfig_args{})), "00 ");
    EXPECT_EQ(toHex(encodeStruct(ThriftBackup_SendLog_result{})), "00 ");

    // Only DataString is set among the optional fields, so the unset ids 5 to 7 are not written
    // and id 8 follows id 4 directly.
    STableCell cell(2, 3, 4, "n");
    cell.DataString = "s";
    EXPECT_EQ(toHex(encodeStruct(cell)),
              toHex(hex("08 00 01 00 00 00 02  08 00 02 00 00 00 03  08 00 03 00 00 00 04"
                        "0B 00 04 00 00 00 01 6E  0B 00 08 00 00 00 01 73  00")));
}

TEST(ThriftWire, ReadsByIdAndTypeSkippingTheRest) {
    // Only the four required fields: every data field stays absent.
    const auto bare = decodeStruct<STableCell>(fields([](TProtocol& p) { cellFields(p, true); }));
    // Ids 1 to 4 fill the constructor's arguments in the same order, so this is the cell built
    // from 0, 7, 1 and "body".
    EXPECT_EQ(bare, STableCell(0, 7, 1, "body"));

    // DataInt sent as i32 is skipped; a duplicate id keeps its last value; unknown ids are skipped.
    const auto cell = decodeStruct<STableCell>(fields([](TProtocol& p) {
        cellFields(p, true);
        i32Field(p, 6, 99);
        stringField(p, 8, "first");
        stringField(p, 8, "last");
        i32Field(p, 42, 1);
        p.writeFieldBegin("f", T_LIST, 43);
        p.writeListBegin(T_STRING, 1);
        p.writeString("x");
        p.writeListEnd();
        p.writeFieldEnd();
    }));
    // Id 6 arrives with a type other than the one the reader expects for DataInt, so it is skipped
    // and the field stays absent.
    EXPECT_FALSE(cell.DataInt.has_value());
    EXPECT_EQ(cell.DataString, std::optional<std::string>("last"));

    // Id 1 set to 21 reads as ett_test, and the unknown id 9 is skipped.
    const auto args = decodeStruct<ThriftBackup_SendTableStart2_args>(fields([](TProtocol& p) {
        i32Field(p, 1, 21);
        boolField(p, 2, true);
        stringField(p, 9, "extra");
    }));
    EXPECT_EQ(args.TableType, ETableType::ett_test);
    EXPECT_TRUE(args.checktabletype);

    // The argument reader of GetBackupConfig skips whatever it meets.
    EXPECT_NO_THROW(
        decodeStruct<ThriftBackup_GetBackupConfig_args>(fields([](TProtocol& p) { i32Field(p, 1, 5); })));

    // A reply struct takes field 0 as a struct and ignores anything else.
    const auto reply = decodeStruct<ThriftBackup_SendLog_result>(fields([](TProtocol& p) {
        // Id 0 arrives as an i32, not the struct the reader takes there, so it is skipped and
        // `success` stays unset.
        i32Field(p, 0, 1);
        stringField(p, 1, "x");
    }));
    EXPECT_FALSE(reply.success.has_value());

    // Empty maps read in both protocols (the compact one writes no element types for them).
    for (Wire wire : {Wire::Binary, Wire::Compact}) {
        EXPECT_TRUE(decodeStruct<ThriftBackup_SendTableRow_args>(
                        encodeStruct(ThriftBackup_SendTableRow_args{}, wire), wire)
                        .Row.empty());
        // Two keys, each mapping to an empty row, check that nested empty maps also survive the
        // round trip in both protocols.
        const ThriftBackup_SendTableRows_args rows{{{1, {}}, {2, {}}}};
        EXPECT_EQ(decodeStruct<ThriftBackup_SendTableRows_args>(encodeStruct(rows, wire), wire), rows);
    }
}

// Each case's reader runs through readError, and the message must match exactly. `what` names the
// failing case in the output.
TEST(ThriftWire, RefusesMissingFieldsAndEnumsOutOfRange) {
    struct Case {
        const char* what;
        std::function<void()> read;
        std::string message;
    };
    // The body is captured by value, so the returned reader stays valid after tableStart2 returns.
    const auto tableStart2 = [](std::function<void(TProtocol&)> body) {
        return [body] { decodeStruct<ThriftBackup_SendTableStart2_args>(fields(body)); };
    };
    // Writes a Row map with one entry, key 0, whose cell struct is written inline. With withName
    // false the missing ColName sits one level down, inside the map value.
    const auto rowWithCell = [](bool withName) {
        return [withName] {
            decodeStruct<ThriftBackup_SendTableRow_args>(fields([withName](TProtocol& p) {
                p.writeFieldBegin("Row", T_MAP, 1);
                p.writeMapBegin(T_I32, T_STRUCT, 1);
                p.writeI32(0);
                p.writeStructBegin("STableCell");
                cellFields(p, withName);
                p.writeFieldStop();
                p.writeStructEnd();
                p.writeMapEnd();
                p.writeFieldEnd();
            }));
        };
    };
    // With both fields of SendTableStart2 missing, the message names only TableType, the earlier
    // one. The enum cases show ETableType refusing 0 and 22 while 21 reads above, and EResultType
    // refusing 4 and -2 while 1 and -1 were written above.
    const Case cases[] = {
        {"checktabletype missing", tableStart2([](TProtocol& p) { i32Field(p, 1, 3); }),
         "Missing required value for field: checktabletype"},
        {"checktabletype as i32", tableStart2([](TProtocol& p) {
             i32Field(p, 1, 3);
             i32Field(p, 2, 1);
         }),
         "Missing required value for field: checktabletype"},
        {"both missing, first in table order", tableStart2([](TProtocol&) {}),
         "Missing required value for field: TableType"},
        {"TableType 0", tableStart2([](TProtocol& p) {
             i32Field(p, 1, 0);
             boolField(p, 2, false);
         }),
         "Invalid enum value (0) for ETableType"},
        {"TableType 22", tableStart2([](TProtocol& p) {
             i32Field(p, 1, 22);
             boolField(p, 2, false);
         }),
         "Invalid enum value (22) for ETableType"},
        {"SendTableStart TableType -3",
         [] {
             decodeStruct<ThriftBackup_SendTableStart_args>(fields([](TProtocol& p) { i32Field(p, 1, -3); }));
         },
         "Invalid enum value (-3) for ETableType"},
        {"ResultType 4",
         [] {
             decodeStruct<SResult>(fields([](TProtocol& p) {
                 i32Field(p, 1, 4);
                 stringField(p, 2, "");
             }));
         },
         "Invalid enum value (4) for EResultType"},
        {"ResultType -2",
         [] {
             decodeStruct<SResult>(fields([](TProtocol& p) {
                 i32Field(p, 1, -2);
                 stringField(p, 2, "");
             }));
         },
         "Invalid enum value (-2) for EResultType"},
        {"cell without ColName", rowWithCell(false), "Missing required value for field: ColName"},
        {"BackupStart without RowCount",
         [] { decodeStruct<ThriftBackup_BackupStart_args>(fields([](TProtocol&) {})); },
         "Missing required value for field: RowCount"},
        {"config without servertype",
         [] {
             // Ids 1 to 3 (CommandResult, ignoreMMS, protocolversion) are present, so servertype
             // alone is missing.
             decodeStruct<SBackupConfigResult>(fields([](TProtocol& p) {
                 p.writeFieldBegin("CommandResult", T_STRUCT, 1);
                 SResult{EResultType::astsuccess, ""}.write(&p);
                 p.writeFieldEnd();
                 boolField(p, 2, false);
                 i32Field(p, 3, 1);
             }));
         },
         "Missing required value for field: servertype"},
        {"map of other element types",
         [] {
             // A map declared as string to i32 that holds one entry is refused, not skipped,
             // unlike an empty map.
             decodeStruct<ThriftBackup_SendADeviceInfo_args>(fields([](TProtocol& p) {
                 p.writeFieldBegin("Info", T_MAP, 1);
                 p.writeMapBegin(T_STRING, T_I32, 1);
                 p.writeString("Version");
                 p.writeI32(2);
                 p.writeMapEnd();
                 p.writeFieldEnd();
                 boolField(p, 2, false);
             }));
         },
         "Map element types do not match"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readError(c.read), c.message) << c.what;
    }
    // The same row with ColName reads without error, so the failure above comes from the missing
    // name alone.
    EXPECT_EQ(readError(rowWithCell(true)), "(no error)");
}

// Only field 1 is sent, so ResultString is missing and the read throws. The test requires that
// nothing read before the failure reaches the target.
TEST(ThriftWire, AFailedReadLeavesTheTargetUntouched) {
    SResult target{EResultType::astupdate, "kept"};
    auto protocol = protocolOn(Wire::Binary, bufferOf(fields([](TProtocol& p) { i32Field(p, 1, 1); })));
    EXPECT_THROW(target.read(protocol.get()), TProtocolException);
    EXPECT_EQ(target, (SResult{EResultType::astupdate, "kept"}));
}

TEST(ThriftWire, ComparesHashesAndDescribes) {
    STableCell a(1, 2, 3, "c");
    STableCell b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<STableCell>{}(a), std::hash<STableCell>{}(b));
    b.DataInt = 0;  // present zero differs from absent
    EXPECT_NE(a, b);
    // Presence takes part in the hash as well as in equality.
    EXPECT_NE(std::hash<STableCell>{}(a), std::hash<STableCell>{}(b));
    // Two of the three elements are equal, so the set keeps two.
    std::unordered_set<SResult> results{
        {EResultType::astsuccess, "x"}, {EResultType::astsuccess, "x"}, {EResultType::astsuccess, "y"}};
    EXPECT_EQ(results.size(), 2u);

    // Describe prints Name(field=value, ...) in field order, with enums by name, nested structs
    // described in place, and unset optionals as <null>.
    EXPECT_EQ(ThriftWire::describe(SResult{EResultType::astsuccess, "ok"}),
              "SResult(ResultType=astsuccess, ResultString=ok)");
    EXPECT_EQ(
        ThriftWire::describe(SBackupConfigResult{{EResultType::asterrorbreak, ""}, true, 2, 2}),
        "SBackupConfigResult(CommandResult=SResult(ResultType=asterrorbreak, ResultString=), ignoreMMS=true, "
        "protocolversion=2, servertype=2)");
    b.DataBool = false;
    EXPECT_EQ(ThriftWire::describe(b),
              "STableCell(ColIndex=1, RowIndex=2, ColType=3, ColName=c, DataBool=false, "
              "DataInt=0, DataDouble=<null>, DataString=<null>, DataBlob=<null>)");
}
