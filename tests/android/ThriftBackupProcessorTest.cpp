/*
 * Checks the backup processor at the byte level: each test encodes a request with message() or by
 * hand, passes it to processOnce, and looks at what was written back, the input left unread, and
 * whether and how the step failed. ProcessorFixture puts a RecordingService behind the processor,
 * so tests can also see which calls reached it and with which arguments. message() pairs any name
 * and type with any argument struct, which lets tests send mismatched calls on purpose.
 */
#include "LinkTestSupport.h"
#include "RecordingService.h"

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>

#include <climits>
#include <stdexcept>

using namespace LinkTest;
using namespace apache::thrift::protocol;
using apache::thrift::TApplicationException;

namespace {

template <class Args>
std::string message(const std::string& name, TMessageType type, int32_t seqid, const Args& args,
                    Wire wire = Wire::Binary) {
    return encode(wire, [&](TProtocol& p) {
        p.writeMessageBegin(name, type, seqid);
        args.write(&p);
        p.writeMessageEnd();
    });
}

struct ProcessorFixture : ::testing::Test {
    std::shared_ptr<RecordingService> service = std::make_shared<RecordingService>();
    ThriftBackupProcessor processor{service};
};

}  // namespace

// In the binary protocol the reply is the header 80 01 with type 2 (REPLY), the name with its
// length 7, and the echoed id 5, then the result struct: field 0 holds an SResult whose i32 field
// 1 is 1 and whose string field 2 is empty, followed by two stop bytes.
TEST_F(ProcessorFixture, RepliesWithTheBytesOfTheProtocol) {
    service->fixedReply = SResult{EResultType::astsuccess, ""};
    const auto reply =
        processOnce(processor, message("SendLog", T_CALL, 5, ThriftBackup_SendLog_args{"log text"}));
    EXPECT_FALSE(reply.failed) << reply.error;
    EXPECT_EQ(toHex(reply.written), toHex(hex("80 01 00 02 00 00 00 07") + "SendLog" +
                                          hex("00 00 00 05  0C 00 00  08 00 01 00 00 00 01"
                                              "0B 00 02 00 00 00 00  00  00")));
    EXPECT_EQ(service->last<ThriftBackup_SendLog_args>().log, "log text");
}

TEST_F(ProcessorFixture, AnswersAnUnknownMethodAndReadsTheNextMessageCleanly) {
    // The unknown call carries nested containers, which must be skipped in full.
    const std::string unknown = encode(Wire::Binary, [](TProtocol& p) {
        p.writeMessageBegin("NoSuchMethod123", T_CALL, 9);
        p.writeStructBegin("x");
        p.writeFieldBegin("m", T_MAP, 1);
        p.writeMapBegin(T_I32, T_LIST, 1);
        p.writeI32(1);
        p.writeListBegin(T_STRING, 2);
        p.writeString("a");
        p.writeString("b");
        p.writeListEnd();
        p.writeMapEnd();
        p.writeFieldEnd();
        p.writeFieldStop();
        p.writeStructEnd();
        p.writeMessageEnd();
    });
    // The second message follows directly in the same input, so the first step must stop exactly
    // at its start.
    const std::string next = message("BackupStart", T_CALL, 10, ThriftBackup_BackupStart_args{3});
    const auto first = processOnce(processor, unknown + next);
    EXPECT_FALSE(first.failed) << first.error;
    // The answer is an EXCEPTION (type 3) named as the request with id 9, holding a
    // TApplicationException with an empty message and type 1, UNKNOWN_METHOD.
    EXPECT_EQ(toHex(first.written),
              toHex(hex("80 01 00 03 00 00 00 0F") + "NoSuchMethod123" +
                    hex("00 00 00 09  0B 00 01 00 00 00 00  08 00 02 00 00 00 01  00")));
    EXPECT_TRUE(service->calls.empty());
    ASSERT_EQ(first.rest, next);

    const auto second = processOnce(processor, first.rest);
    EXPECT_FALSE(second.failed) << second.error;
    EXPECT_EQ(service->calls, std::vector<std::string>{"BackupStart"});
}

// With an empty name the processor writes nothing and stops after the header, leaving the whole
// argument struct as the rest.
TEST_F(ProcessorFixture, AnEmptyNameIsIgnoredWithoutReadingFurther) {
    const std::string request = message("", T_CALL, 1, ThriftBackup_BackupStart_args{3});
    const std::string body = encodeStruct(ThriftBackup_BackupStart_args{3});
    const auto outcome = processOnce(processor, request);
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(outcome.written.empty());
    EXPECT_EQ(outcome.rest, body);  // the argument struct stays unread
    EXPECT_TRUE(service->calls.empty());
}

// Whether a reply is written depends on the method, not on the header's type: BackupFinish sent as
// ONEWAY is answered, and Offline sent as CALL is not, yet still reaches the service.
TEST_F(ProcessorFixture, TheMessageTypeDoesNotDecideWhetherToAnswer) {
    for (Wire wire : {Wire::Binary, Wire::Compact}) {
        const auto oneway = processOnce(
            processor, message("BackupFinish", T_ONEWAY, 3, ThriftBackup_BackupFinish_args{true}, wire),
            wire);
        EXPECT_FALSE(oneway.written.empty());

        const auto offline =
            processOnce(processor, message("Offline", T_CALL, 4, ThriftBackup_Offline_args{77}, wire), wire);
        EXPECT_FALSE(offline.failed) << offline.error;
        EXPECT_TRUE(offline.written.empty());
        EXPECT_EQ(service->calls.back(), "Offline");
        EXPECT_EQ(service->last<ThriftBackup_Offline_args>().ProcessID, 77);
    }
}

// The reply carries the request's id back unchanged, including both ends of the 32-bit range, in
// both protocols.
TEST_F(ProcessorFixture, EchoesTheSequenceId) {
    for (Wire wire : {Wire::Binary, Wire::Compact}) {
        for (int32_t seqid : {0, -7, INT32_MIN, INT32_MAX, 5}) {
            const auto outcome =
                processOnce(processor,
                            message("SendTableStart", T_CALL, seqid,
                                    ThriftBackup_SendTableStart_args{ETableType::ett_m_pdu}, wire),
                            wire);
            auto in = protocolOn(wire, bufferOf(outcome.written));
            std::string name;
            TMessageType type{};
            int32_t replySeqid = 1;
            in->readMessageBegin(name, type, replySeqid);
            EXPECT_EQ(name, "SendTableStart");
            EXPECT_EQ(type, T_REPLY);
            EXPECT_EQ(replySeqid, seqid);
            ThriftBackup_SendTableStart_result result;
            result.read(in.get());
            EXPECT_EQ(result.success, (SResult{EResultType::astsuccess, "SendTableStart"}));
        }
    }
}

// Each bad request makes processOnce fail with the decoding error's text and write nothing, and
// the service is never called. Fields that do not belong to the method are skipped, so the
// required one is reported missing; an unknown enum value is refused by number; input cut to 20
// bytes runs out mid-read.
TEST_F(ProcessorFixture, DecodeErrorsGoUpWithoutAReply) {
    struct Case {
        const char* what;
        std::string request;
        std::string error;
    };
    const Case cases[] = {
        {"missing argument", message("BackupStart", T_CALL, 1, ThriftBackup_GetBackupConfig_args{}),
         "Missing required value for field: RowCount"},
        {"argument of another type", message("BackupStart", T_CALL, 1, ThriftBackup_SendLog_args{"x"}),
         "Missing required value for field: RowCount"},
        {"fields of another method",
         message("SendTableStart2", T_CALL, 1, ThriftBackup_BackupFinishWhatsapp_args{true, ""}),
         "Missing required value for field: TableType"},
        {"table type 22",
         message("SendTableStart", T_CALL, 1, ThriftBackup_SendTableStart_args{ETableType(22)}),
         "Invalid enum value (22) for ETableType"},
        {"cut-off input",
         message("SendLog", T_CALL, 1, ThriftBackup_SendLog_args{"long enough"}).substr(0, 20),
         "No more data to read."},
    };
    for (const auto& c : cases) {
        const auto outcome = processOnce(processor, c.request);
        EXPECT_TRUE(outcome.failed) << c.what;
        EXPECT_EQ(outcome.error, c.error) << c.what;
        EXPECT_TRUE(outcome.written.empty()) << c.what;
    }
    EXPECT_TRUE(service->calls.empty());
}

// A TApplicationException from the handler is answered as an EXCEPTION with the same type, text
// and id; any other exception makes the step fail with its text and no reply.
TEST_F(ProcessorFixture, HandlerErrorsBecomeExceptionsOnlyWhenTheyAreApplicationErrors) {
    service->onCall = [](const std::string&) {
        throw TApplicationException(TApplicationException::INTERNAL_ERROR, "handler said no");
    };
    const auto answered =
        processOnce(processor, message("SendLog", T_CALL, 12, ThriftBackup_SendLog_args{""}));
    EXPECT_FALSE(answered.failed);
    auto in = protocolOn(Wire::Binary, bufferOf(answered.written));
    std::string name;
    TMessageType type{};
    int32_t seqid = 0;
    in->readMessageBegin(name, type, seqid);
    EXPECT_EQ(name, "SendLog");
    EXPECT_EQ(type, T_EXCEPTION);
    EXPECT_EQ(seqid, 12);
    TApplicationException error;
    error.read(in.get());
    EXPECT_EQ(error.getType(), TApplicationException::INTERNAL_ERROR);
    EXPECT_STREQ(error.what(), "handler said no");

    service->onCall = [](const std::string&) { throw std::runtime_error("broken"); };
    const auto failed = processOnce(processor, message("SendLog", T_CALL, 13, ThriftBackup_SendLog_args{""}));
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.error, "broken");
    EXPECT_TRUE(failed.written.empty());
}

// The SendFile argument struct is read past, and the reply still holds the service's config.
TEST_F(ProcessorFixture, GetBackupConfigIgnoresAnyArguments) {
    const auto outcome =
        processOnce(processor, message("GetBackupConfig", T_CALL, 2, ThriftBackup_SendFile_args{"u", "d"}));
    EXPECT_FALSE(outcome.failed) << outcome.error;
    auto in = protocolOn(Wire::Binary, bufferOf(outcome.written));
    std::string name;
    TMessageType type{};
    int32_t seqid = 0;
    in->readMessageBegin(name, type, seqid);
    ThriftBackup_GetBackupConfig_result result;
    result.read(in.get());
    EXPECT_EQ(result.success, service->config);
}

// The shared default limit is 128 MiB (128 << 20, 134217728 bytes). With a 4096-byte limit a
// request carrying 3000 bytes is processed and one carrying 5000 fails with no reply, in both
// protocols, so only the two that fit reach the service.
TEST(ThriftLinkLimits, AMessageOverTheLimitIsRefusedWithoutAReply) {
    EXPECT_EQ(ThriftLinkConfiguration::kMaxMessageSize, 128 << 20);
    EXPECT_EQ(ThriftLinkConfiguration::shared()->getMaxMessageSize(), 128 << 20);

    auto service = std::make_shared<RecordingService>();
    ThriftBackupProcessor processor(service);
    const auto small = ThriftLinkConfiguration::withMessageLimit(4096);
    for (Wire wire : {Wire::Binary, Wire::Compact}) {
        const auto fits = processOnce(
            processor,
            message("SendFile", T_CALL, 1, ThriftBackup_SendFile_args{"f", std::string(3000, 'x')}, wire),
            wire, small);
        EXPECT_FALSE(fits.failed) << fits.error;
        const auto tooLarge = processOnce(
            processor,
            message("SendFile", T_CALL, 1, ThriftBackup_SendFile_args{"f", std::string(5000, 'x')}, wire),
            wire, small);
        EXPECT_TRUE(tooLarge.failed);
        EXPECT_EQ(tooLarge.error, "MaxMessageSize reached");
        EXPECT_TRUE(tooLarge.written.empty());
    }
    EXPECT_EQ(service->calls.size(), 2u);
}

// The map header claims one entry more than kMaxContainerSize and the request ends there, with no
// entries; the step must fail without a reply or a service call.
TEST(ThriftLinkLimits, AContainerClaimingTooManyEntriesIsRefused) {
    auto service = std::make_shared<RecordingService>();
    ThriftBackupProcessor processor(service);
    const std::string request = encode(Wire::Binary, [](TProtocol& p) {
        p.writeMessageBegin("SendTableRow", T_CALL, 1);
        p.writeStructBegin("x");
        p.writeFieldBegin("Row", T_MAP, 1);
        p.writeMapBegin(T_I32, T_STRUCT, uint32_t(ThriftLinkConfiguration::kMaxContainerSize) + 1);
    });
    const auto outcome = processOnce(processor, request);
    EXPECT_TRUE(outcome.failed);
    EXPECT_TRUE(outcome.written.empty());
    EXPECT_TRUE(service->calls.empty());
}
