/*
 * Builds the normal conversation list of step 2. For attachment copies it keeps only conversations
 * with attachments and records, on every conversation, the row it maps to in that shorter list.
 */
#include "output/widgets/Step2ContactNormalModel.h"

#include "model/TMessageIndexRecord.h"

std::vector<MessageManager::IndexSortEntry> Step2ContactNormalModel::listed(
    const MessageManager::IndexSortList& sorted, qint64 outputType) {
    if (outputType != 3) return sorted;
    MessageIndexListSortMMS_.clear();
    for (const MessageManager::IndexSortEntry& entry : sorted) {
        TMessageIndexRecord* record = entry.MessageIndexRecord.get();
        if (!record) continue;
        // A conversation whose messages are not read yet only knows its table's count.
        const bool hasAttachments =
            record->MMSCountInTable() != 0 ||
            (record->ReadMessageStatus() != 1 && record->GetMessageCounts(kListedAttachmentMask) != 0);
        if (hasAttachments) MessageIndexListSortMMS_.push_back(entry);
        // Set for kept and left-out records alike. With A and C having attachments and B not, A
        // gets 0, B gets 0 (A's row) and C gets 1; a leading left-out record gets -1.
        record->setCellRowID2(qint64(MessageIndexListSortMMS_.size()) - 1);
    }
    return MessageIndexListSortMMS_;
}
