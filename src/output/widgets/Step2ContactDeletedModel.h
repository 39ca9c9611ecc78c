#pragma once

#include "output/widgets/Step2ContactListModel.h"

// The step-2 list of conversations with deleted messages; none for attachment copies.
class Step2ContactDeletedModel : public Step2ContactListModel {
    Q_OBJECT
public:
    using Step2ContactListModel::Step2ContactListModel;

protected:
    std::vector<MessageManager::IndexSortEntry> listed(const MessageManager::IndexSortList& sorted,
                                                       qint64 outputType) override {
        return outputType == 3 ? std::vector<MessageManager::IndexSortEntry>() : sorted;
    }
};
