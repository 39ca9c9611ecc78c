/*
 * Checks the backup client end to end against the processor, and alone against fixed reply bytes.
 * In Link, each request the client writes goes through a LoopbackTransport into processOnce on a
 * ThriftBackupProcessor, which calls a RecordingService, and the bytes the processor writes come
 * back as the reply; that suite runs once per wire protocol. CannedReply instead answers every
 * request with the same given bytes and keeps the raw requests, so tests can send replies the
 * processor never writes. replyMessage and readSeqidAndType build and read such messages in the
 * binary protocol.
 */
#include "LinkTestSupport.h"
#include "RecordingService.h"

#include "android/ThriftBackupClient.h"

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>

using namespace LinkTest;
using namespace apache::thrift::protocol;
using apache::thrift::TApplicationException;

namespace {

// The phone (a client) and the program (a processor) joined by a loopback transport.
struct Link {
    // The transport's lambda captures only this and reads the member wire, since the constructor's
    // parameter is gone by the time requests arrive; because it holds this, a Link must stay where
    // it was built. service is declared before processor, so it is set when the processor is built
    // from it.
    explicit Link(Wire wire)
        : wire(wire),
          service(std::make_shared<RecordingService>()),
          processor(service),
          transport(std::make_shared<LoopbackTransport>([this](const std::string& request) {
              // Only the bytes the processor wrote go back to the client, so a call with no reply,
              // such as Offline, leaves the client nothing to read.
              return processOnce(processor, request, this->wire).written;
          })),
          client(protocolOn(wire, transport)) {}

    Wire wire;
    std::shared_ptr<RecordingService> service;
    ThriftBackupProcessor processor;
    std::shared_ptr<LoopbackTransport> transport;
    ThriftBackupClient client;
};

// A client whose replies are given bytes, for replies the processor never writes.
struct CannedReply {
    // The lambda copies reply and ignores the request, so every call, whatever its method, reads
    // the same bytes; the protocol is always binary, to match replyMessage.
    explicit CannedReply(std::string reply)
        : transport(std::make_shared<LoopbackTransport>([reply](const std::string&) { return reply; })),
          client(protocolOn(Wire::Binary, transport)) {}
    std::shared_ptr<LoopbackTransport> transport;
    ThriftBackupClient client;
};

// Encodes a reply header with the given type and sequence id and lets body write what follows; the
// name is fixed because the client returns a result whatever name the reply carries, as the
// sequence id test shows.
std::string replyMessage(TMessageType type, int32_t seqid, const std::function<void(TProtocol&)>& body) {
    return encode(Wire::Binary, [&](TProtocol& p) {
        p.writeMessageBegin("Whatever", type, seqid);
        body(p);
        p.writeMessageEnd();
    });
}

// Reads only the header of a binary request and returns name and sequence id joined by '#', for
// example "SendLog#0"; the message type comes back through type.
std::string readSeqidAndType(const std::string& request, TMessageType* type) {
    auto in = protocolOn(Wire::Binary, bufferOf(request));
    std::string name;
    int32_t seqid = -1;
    in->readMessageBegin(name, *type, seqid);
    return name + "#" + std::to_string(seqid);
}

class ClientAndProcessor : public ::testing::TestWithParam<Wire> {};

}  // namespace

// Calls each of the fifteen client methods once in a fixed order; every reply is expected to be
// success with the method's own name as its text, and each recorded argument struct must equal
// what was passed, so every field crosses both protocols unchanged.
TEST_P(ClientAndProcessor, EveryMethodCarriesItsArgumentsAndReply) {
    Link link(GetParam());
    auto& client = link.client;
    auto& service = *link.service;
    const auto ok = [](const char* name) { return SResult{EResultType::astsuccess, name}; };

    // Every optional field is set, with a negative 64-bit number (-1 << 40 is -1099511627776),
    // non-ASCII text, and a blob whose explicit length of 3 keeps its NUL and 0xff bytes.
    STableCell full(1, 2, 3, "date", true, int64_t(-1) << 40, 2.5, std::string("text ü"),
                    std::string("\0\1\xff", 3));
    const TableRow row{{0, full}, {1, STableCell(1, 2, 4, "empty")}};
    // The length 9 takes the eight written bytes plus the literal's closing NUL, so the blob
    // starts and ends with a zero byte.
    const std::string blob("\x00\x80\xfe data", 9);

    EXPECT_EQ(client.SendADeviceInfo({{"Version", "2"}, {"CLIENTVERSION", "2800"}, {"", ""}}, true),
              ok("SendADeviceInfo"));
    EXPECT_EQ(
        service.last<ThriftBackup_SendADeviceInfo_args>(),
        (ThriftBackup_SendADeviceInfo_args{{{"Version", "2"}, {"CLIENTVERSION", "2800"}, {"", ""}}, true}));

    // Unusual values, forceupdate and ignoreMMS true, make it plain that the config the client
    // returns is the one the service holds, carried field by field.
    service.config = {{EResultType::astforceupdate, "cfg"}, true, 1, 2};
    EXPECT_EQ(client.GetBackupConfig(), service.config);

    client.Offline(-42);
    EXPECT_EQ(service.last<ThriftBackup_Offline_args>().ProcessID, -42);

    EXPECT_EQ(client.BackupStartWhatsapp(10, 2, "ab12", "msgstore.db.crypt14"), ok("BackupStartWhatsapp"));
    EXPECT_EQ(service.last<ThriftBackup_BackupStartWhatsapp_args>(),
              (ThriftBackup_BackupStartWhatsapp_args{10, 2, "ab12", "msgstore.db.crypt14"}));

    EXPECT_EQ(client.BackupStart(500), ok("BackupStart"));
    EXPECT_EQ(service.last<ThriftBackup_BackupStart_args>().RowCount, 500);

    EXPECT_EQ(client.SendTableStart(ETableType::ett_m_threads), ok("SendTableStart"));
    EXPECT_EQ(service.last<ThriftBackup_SendTableStart_args>().TableType, ETableType::ett_m_threads);

    EXPECT_EQ(client.SendTableStart2(ETableType::ett_test, true), ok("SendTableStart2"));
    EXPECT_EQ(service.last<ThriftBackup_SendTableStart2_args>(),
              (ThriftBackup_SendTableStart2_args{ETableType::ett_test, true}));

    EXPECT_EQ(client.SendTableRow(row), ok("SendTableRow"));
    EXPECT_EQ(service.last<ThriftBackup_SendTableRow_args>().Row, row);

    const TableRows rows{{0, row}, {5, {}}, {-1, {{3, STableCell(0, 0, 0, "x")}}}};
    EXPECT_EQ(client.SendTableRows(rows), ok("SendTableRows"));
    EXPECT_EQ(service.last<ThriftBackup_SendTableRows_args>().Rows, rows);

    EXPECT_EQ(client.SendFile("/storage/emulated/0/a:b.jpg", blob), ok("SendFile"));
    EXPECT_EQ(service.last<ThriftBackup_SendFile_args>(),
              (ThriftBackup_SendFile_args{"/storage/emulated/0/a:b.jpg", blob}));

    EXPECT_EQ(client.SendFileChunk("u1", 1, 3, blob), ok("SendFileChunk"));
    EXPECT_EQ(service.last<ThriftBackup_SendFileChunk_args>(),
              (ThriftBackup_SendFileChunk_args{"u1", 1, 3, blob}));

    EXPECT_EQ(client.SendFileChunk2("WhatsApp/Databases/x", 2, 3, ""), ok("SendFileChunk2"));
    EXPECT_EQ(service.last<ThriftBackup_SendFileChunk2_args>(),
              (ThriftBackup_SendFileChunk2_args{"WhatsApp/Databases/x", 2, 3, ""}));

    EXPECT_EQ(client.SendLog("a log line"), ok("SendLog"));
    EXPECT_EQ(service.last<ThriftBackup_SendLog_args>().log, "a log line");

    EXPECT_EQ(client.BackupFinish(false), ok("BackupFinish"));
    EXPECT_FALSE(service.last<ThriftBackup_BackupFinish_args>().allRowsSent);

    EXPECT_EQ(client.BackupFinishWhatsapp(true, "retry"), ok("BackupFinishWhatsapp"));
    EXPECT_EQ(service.last<ThriftBackup_BackupFinishWhatsapp_args>(),
              (ThriftBackup_BackupFinishWhatsapp_args{true, "retry"}));

    EXPECT_EQ(service.calls,
              (std::vector<std::string>{
                  "SendADeviceInfo", "GetBackupConfig", "Offline", "BackupStartWhatsapp", "BackupStart",
                  "SendTableStart", "SendTableStart2", "SendTableRow", "SendTableRows", "SendFile",
                  "SendFileChunk", "SendFileChunk2", "SendLog", "BackupFinish", "BackupFinishWhatsapp"}));
    // Offline got no reply; every other call got exactly one.
    EXPECT_TRUE(link.transport->replies[2].empty());
    EXPECT_EQ(link.transport->replies.size(), 15u);
}

TEST_P(ClientAndProcessor, AnUnknownMethodReachesTheCallerAsAnApplicationError) {
    Link link(GetParam());
    // The processor answers a name it does not know even when the call is otherwise well-formed.
    const std::string request = encode(GetParam(), [](TProtocol& p) {
        p.writeMessageBegin("SendLog2", T_CALL, 0);
        ThriftBackup_SendLog_args{"x"}.write(&p);
        p.writeMessageEnd();
    });
    const std::string reply = processOnce(link.processor, request, GetParam()).written;
    auto in = protocolOn(GetParam(), bufferOf(reply));
    std::string name;
    TMessageType type{};
    int32_t seqid = -1;
    in->readMessageBegin(name, type, seqid);
    EXPECT_EQ(name, "SendLog2");
    EXPECT_EQ(type, T_EXCEPTION);
    TApplicationException error;
    error.read(in.get());
    EXPECT_EQ(error.getType(), TApplicationException::UNKNOWN_METHOD);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ClientAndProcessor, ::testing::Values(Wire::Binary, Wire::Compact),
                         [](const auto& info) { return info.param == Wire::Binary ? "Binary" : "Compact"; });

// The request must carry sequence id 0 and type CALL while the canned reply uses 987; the client
// still returns the reply's result, so it does not match reply ids to request ids.
TEST(ThriftBackupClient, SendsSequenceIdZeroAndAcceptsAnyReplyId) {
    const SResult expected{EResultType::asterrorcontinue, "x"};
    CannedReply canned(
        replyMessage(T_REPLY, 987, [&](TProtocol& p) { ThriftBackup_SendLog_result{expected}.write(&p); }));
    EXPECT_EQ(canned.client.SendLog("l"), expected);
    TMessageType type{};
    EXPECT_EQ(readSeqidAndType(canned.transport->requests.at(0), &type), "SendLog#0");
    EXPECT_EQ(type, T_CALL);
}

// The canned reply is empty and the call still returns normally, so Offline sends exactly one
// ONEWAY message with id 0 without needing any reply bytes.
TEST(ThriftBackupClient, OfflineWritesOneOnewayMessageAndReadsNothing) {
    CannedReply canned("");
    canned.client.Offline(5);
    ASSERT_EQ(canned.transport->requests.size(), 1u);
    TMessageType type{};
    EXPECT_EQ(readSeqidAndType(canned.transport->requests[0], &type), "Offline#0");
    EXPECT_EQ(type, T_ONEWAY);
}

// Three bad replies, each built by hand: the peer's EXCEPTION is thrown again with its type and
// text; a result holding only an unknown field gives MISSING_RESULT naming the method; a config
// lacking its required servertype fails with that field's protocol error.
TEST(ThriftBackupClient, FailuresOfTheReply) {
    // An EXCEPTION from the peer, as sent.
    CannedReply exception(replyMessage(T_EXCEPTION, 0, [](TProtocol& p) {
        TApplicationException(TApplicationException::UNKNOWN_METHOD, "nope").write(&p);
    }));
    try {
        exception.client.BackupStart(1);
        ADD_FAILURE() << "no error";
    } catch (const TApplicationException& error) {
        EXPECT_EQ(error.getType(), TApplicationException::UNKNOWN_METHOD);
        EXPECT_STREQ(error.what(), "nope");
    }

    // A result struct holding only unknown fields: MISSING_RESULT naming the method.
    CannedReply missing(replyMessage(T_REPLY, 0, [](TProtocol& p) {
        p.writeStructBegin("r");
        // Field id 7 is not the result's success field, id 0, so it is skipped and success stays
        // unset.
        p.writeFieldBegin("x", T_I32, 7);
        p.writeI32(1);
        p.writeFieldEnd();
        p.writeFieldStop();
        p.writeStructEnd();
    }));
    try {
        missing.client.BackupFinish(true);
        ADD_FAILURE() << "no error";
    } catch (const TApplicationException& error) {
        EXPECT_EQ(error.getType(), TApplicationException::MISSING_RESULT);
        EXPECT_NE(std::string(error.what()).find("BackupFinish"), std::string::npos);
    }

    // A config without servertype fails with the field's error, not MISSING_RESULT.
    CannedReply incomplete(replyMessage(T_REPLY, 0, [](TProtocol& p) {
        p.writeStructBegin("r");
        p.writeFieldBegin("success", T_STRUCT, 0);
        p.writeStructBegin("SBackupConfigResult");
        p.writeFieldBegin("CommandResult", T_STRUCT, 1);
        SResult{EResultType::astsuccess, ""}.write(&p);
        p.writeFieldEnd();
        p.writeFieldBegin("ignoreMMS", T_BOOL, 2);
        p.writeBool(false);
        p.writeFieldEnd();
        p.writeFieldBegin("protocolversion", T_I32, 3);
        p.writeI32(2);
        p.writeFieldEnd();
        p.writeFieldStop();
        p.writeStructEnd();
        p.writeFieldEnd();
        p.writeFieldStop();
        p.writeStructEnd();
    }));
    try {
        incomplete.client.GetBackupConfig();
        ADD_FAILURE() << "no error";
    } catch (const TProtocolException& error) {
        // The error is raised while the nested config is read, so the client never gets as far as
        // checking whether success was set.
        EXPECT_STREQ(error.what(), "Missing required value for field: servertype");
    }
}
