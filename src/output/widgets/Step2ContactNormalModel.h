#pragma once

#include "output/widgets/Step2ContactListModel.h"

// The step-2 list of conversations with normal messages. For attachment copies (output type
// 3) it lists only the conversations with attachments, in MessageIndexListSortMMS, and writes
// each conversation's row in that list into its CellRowID2 (the row of the one before it for
// a conversation left out), by which the main window's current conversation is found.
class Step2ContactNormalModel : public Step2ContactListModel {
    Q_OBJECT
public:
    // Attachment kinds a conversation that has been read is counted by (image, audio, video,
    // contact, location, file, event).
    static constexpr quint64 kListedAttachmentMask = 764;

    using Step2ContactListModel::Step2ContactListModel;

    const std::vector<MessageManager::IndexSortEntry>& MessageIndexListSortMMS() const {
        return MessageIndexListSortMMS_;
    }

protected:
    std::vector<MessageManager::IndexSortEntry> listed(const MessageManager::IndexSortList& sorted,
                                                       qint64 outputType) override;

private:
    std::vector<MessageManager::IndexSortEntry> MessageIndexListSortMMS_;
};
