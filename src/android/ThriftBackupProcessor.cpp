/*
 * Serves the ThriftBackup service one message at a time: process() reads the message header, asks
 * the optional gate, and looks the method name up in a table of steps built once. Each step reads
 * its arguments and the message end, then calls the matching ThriftBackupIf method. For two-way
 * methods the step also writes a REPLY that carries the request's sequence id. Refused, unknown
 * and failing calls are answered through writeRefusal and writeException, which end their replies
 * the same way the steps do.
 */
#include "android/ThriftBackupProcessor.h"

#include "android/ThriftLinkConfiguration.h"

#include <thrift/TApplicationException.h>

#include <functional>
#include <string>
#include <unordered_map>

using apache::thrift::TApplicationException;
using namespace apache::thrift::protocol;

namespace {

using Step = std::function<void(const std::string& name, int32_t seqid, TProtocol& in, TProtocol& out,
                                ThriftBackupIf& service)>;

// Ends every reply the same way: the message end, then the transport's writeEnd and flush, so the
// bytes are sent before process() returns to the server.
void writeReplyEnd(TProtocol& out) {
    out.writeMessageEnd();
    out.getTransport()->writeEnd();
    out.getTransport()->flush();
}

// The pattern of the fourteen two-way methods: arguments and message end are consumed before
// the handler runs; its result always goes into success.
template <class Args, class Result, class Call>
Step twoWay(Call call) {
    return [call](const std::string& name, int32_t seqid, TProtocol& in, TProtocol& out,
                  ThriftBackupIf& service) {
        Args args;
        args.read(&in);
        // The request is consumed fully before the handler runs, so the input already sits at the
        // next message if the handler throws.
        in.readMessageEnd();
        in.getTransport()->readEnd();
        Result result;
        result.success = call(service, args);
        out.writeMessageBegin(name, T_REPLY, seqid);
        result.write(&out);
        writeReplyEnd(out);
    };
}

// Keyed by exact, case-sensitive method name: fifteen entries, of which only Offline writes
// nothing back.
const std::unordered_map<std::string, Step>& methodTable() {
    // Built once under the thread-safe initialisation of a local static, read-only afterwards.
    static const std::unordered_map<std::string, Step> table = {
        {"SendADeviceInfo", twoWay<ThriftBackup_SendADeviceInfo_args, ThriftBackup_SendADeviceInfo_result>(
                                [](ThriftBackupIf& s, const auto& a) {
                                    return s.SendADeviceInfo(a.Info, a.ignoreNotifyUpdate);
                                })},
        {"GetBackupConfig", twoWay<ThriftBackup_GetBackupConfig_args, ThriftBackup_GetBackupConfig_result>(
                                [](ThriftBackupIf& s, const auto&) { return s.GetBackupConfig(); })},
        {"Offline",
         [](const std::string&, int32_t, TProtocol& in, TProtocol&, ThriftBackupIf& service) {
             // Offline is one-way: its arguments are read and the handler is called, but no
             // message is written.
             ThriftBackup_Offline_args args;
             args.read(&in);
             in.readMessageEnd();
             in.getTransport()->readEnd();
             service.Offline(args.ProcessID);
         }},
        {"BackupStartWhatsapp",
         twoWay<ThriftBackup_BackupStartWhatsapp_args, ThriftBackup_BackupStartWhatsapp_result>(
             [](ThriftBackupIf& s, const auto& a) {
                 return s.BackupStartWhatsapp(a.RowCount, a.MessageSource, a.key, a.DatabaseFileName);
             })},
        {"BackupStart", twoWay<ThriftBackup_BackupStart_args, ThriftBackup_BackupStart_result>(
                            [](ThriftBackupIf& s, const auto& a) { return s.BackupStart(a.RowCount); })},
        {"SendTableStart",
         twoWay<ThriftBackup_SendTableStart_args, ThriftBackup_SendTableStart_result>(
             [](ThriftBackupIf& s, const auto& a) { return s.SendTableStart(a.TableType); })},
        {"SendTableStart2", twoWay<ThriftBackup_SendTableStart2_args, ThriftBackup_SendTableStart2_result>(
                                [](ThriftBackupIf& s, const auto& a) {
                                    return s.SendTableStart2(a.TableType, a.checktabletype);
                                })},
        {"SendTableRow", twoWay<ThriftBackup_SendTableRow_args, ThriftBackup_SendTableRow_result>(
                             [](ThriftBackupIf& s, const auto& a) { return s.SendTableRow(a.Row); })},
        {"SendTableRows", twoWay<ThriftBackup_SendTableRows_args, ThriftBackup_SendTableRows_result>(
                              [](ThriftBackupIf& s, const auto& a) { return s.SendTableRows(a.Rows); })},
        {"SendFile", twoWay<ThriftBackup_SendFile_args, ThriftBackup_SendFile_result>(
                         [](ThriftBackupIf& s, const auto& a) { return s.SendFile(a.uri, a.data); })},
        {"SendFileChunk", twoWay<ThriftBackup_SendFileChunk_args, ThriftBackup_SendFileChunk_result>(
                              [](ThriftBackupIf& s, const auto& a) {
                                  return s.SendFileChunk(a.uri, a.chunkindex, a.chunkcount, a.data);
                              })},
        {"SendFileChunk2", twoWay<ThriftBackup_SendFileChunk2_args, ThriftBackup_SendFileChunk2_result>(
                               [](ThriftBackupIf& s, const auto& a) {
                                   return s.SendFileChunk2(a.uri, a.chunkindex, a.chunkcount, a.data);
                               })},
        {"SendLog", twoWay<ThriftBackup_SendLog_args, ThriftBackup_SendLog_result>(
                        [](ThriftBackupIf& s, const auto& a) { return s.SendLog(a.log); })},
        {"BackupFinish", twoWay<ThriftBackup_BackupFinish_args, ThriftBackup_BackupFinish_result>(
                             [](ThriftBackupIf& s, const auto& a) { return s.BackupFinish(a.allRowsSent); })},
        {"BackupFinishWhatsapp",
         twoWay<ThriftBackup_BackupFinishWhatsapp_args, ThriftBackup_BackupFinishWhatsapp_result>(
             [](ThriftBackupIf& s, const auto& a) {
                 return s.BackupFinishWhatsapp(a.allRowsSent, a.retryKey);
             })},
    };
    return table;
}

void writeException(TProtocol& out, const std::string& name, int32_t seqid,
                    const TApplicationException& error) {
    out.writeMessageBegin(name, T_EXCEPTION, seqid);
    error.write(&out);
    writeReplyEnd(out);
}

// The answer to a refused call, written without reading its arguments. Every two-way method
// but GetBackupConfig answers an SResult in field 0.
void writeRefusal(TProtocol& out, const std::string& name, int32_t seqid, bool known) {
    // Worked cases: a refused SendLog gets a REPLY with the SResult below. A refused
    // GetBackupConfig, or a refused name missing from the table, gets an UNKNOWN_METHOD exception.
    // A refused Offline gets nothing, just as it never gets a reply.
    if (!known || name == "GetBackupConfig" || name == "Offline") {
        if (name == "Offline") return;
        writeException(out, name, seqid, TApplicationException(TApplicationException::UNKNOWN_METHOD, ""));
        return;
    }
    // Written field by field with no result object, since the call's arguments were never read.
    out.writeMessageBegin(name, T_REPLY, seqid);
    out.writeStructBegin("result");
    out.writeFieldBegin("success", T_STRUCT, 0);
    SResult{EResultType::asterrorbreak, "Error: No Connected Device"}.write(&out);
    out.writeFieldEnd();
    out.writeFieldStop();
    out.writeStructEnd();
    writeReplyEnd(out);
}

}  // namespace

ThriftBackupProcessor::ThriftBackupProcessor(std::shared_ptr<ThriftBackupIf> service, Gate gate)
    : service_(std::move(service)), gate_(std::move(gate)) {}

bool ThriftBackupProcessor::process(std::shared_ptr<TProtocol> in, std::shared_ptr<TProtocol> out, void*) {
    std::string name;
    TMessageType type{};
    int32_t seqid = 0;
    // The message type is not examined: a two-way method sent as ONEWAY is still answered, and
    // Offline sent as CALL still is not.
    in->readMessageBegin(name, type, seqid);
    // A message with no name is neither answered nor read further, and the connection is kept.
    if (name.empty()) {
        return true;
    }
    // The room the message's strings took in its peer's account is given back once it has
    // been answered (or has failed).
    struct EndMessage {
        LinkMessageBudget* budget;
        // Runs on every return and on any exception leaving process() past this point, refusals
        // included, so the budget learns that this message is over.
        ~EndMessage() {
            if (budget) budget->endMessage();
        }
    } endMessage{dynamic_cast<LinkMessageBudget*>(in.get())};
    const auto& table = methodTable();
    const auto step = table.find(name);
    // With no gate, every message is admitted in full. The table is searched before the gate's
    // answer is used, so that a refusal can tell known methods from unknown ones.
    const Admission admission = gate_ ? gate_(name) : Admission::Full;
    if (admission == Admission::Refused) {
        writeRefusal(*out, name, seqid, step != table.end());
        return false;
    }
    if (admission == Admission::Small) {
        // Only a budgeted protocol can be narrowed; any other input reads a Small message as a
        // Full one. Stranger limits are 64 KiB of strings and 256 container entries.
        if (auto* budget = dynamic_cast<LinkMessageBudget*>(in.get())) {
            budget->restrictMessage(ThriftLinkConfiguration::kStrangerLimits);
        }
    }
    if (step == table.end()) {
        // An unknown but admitted method still has its arguments skipped and its end read, so the
        // stream stays aligned and the connection may go on.
        in->skip(T_STRUCT);
        in->readMessageEnd();
        in->getTransport()->readEnd();
        writeException(*out, name, seqid, TApplicationException(TApplicationException::UNKNOWN_METHOD, ""));
        return true;
    }
    try {
        step->second(name, seqid, *in, *out, *service_);
    } catch (const TApplicationException& error) {
        // A TApplicationException from the step is answered as an EXCEPTION with the request's
        // name and sequence id, and process() still returns true.
        writeException(*out, name, seqid, error);
    }
    return true;
}
