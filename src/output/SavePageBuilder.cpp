/*
 * Adapts a view controller to the message-panel builder protocol for output that has no window.
 * Each builder call goes straight to the controller together with a PageView this object owns, so
 * rows are laid out against a fixed width rather than a visible table. The controller is only
 * borrowed and must outlive the builder. setWidth can change the width between calls.
 */
#include "output/SavePageBuilder.h"

#include "conversation/SSMessageViewController.h"
#include "platform/Dispatch.h"

SavePageBuilder::SavePageBuilder(SSMessageViewController& controller, double width)
    : controller_(controller) {
    // Every later builder call measures against this width until setWidth changes it. The view's
    // height stays zero.
    view_.width = width;
}

void SavePageBuilder::clear() {
    // Unlike the builders below, clearing is handed to Dispatch::mainSync instead of touching the
    // controller on the calling thread.
    Dispatch::mainSync([this] { controller_.clear(); });
}

bool SavePageBuilder::GenerateMessagePaneliOSSMS(const TMessageIndexRecord& index,
                                                 const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                                                 TMessageRecordPtr& next, quint64 target, quint64 min,
                                                 quint64 max) {
    // Each builder forwards its arguments unchanged and adds &view_. next is passed by reference,
    // so whatever the controller writes into it reaches the caller.
    return controller_.GenerateMessagePaneliOSSMS(index, pre, cur, next, target, &view_, min, max);
}

bool SavePageBuilder::GenerateMessagePanelAndroidSMS(const TMessageIndexRecord& index,
                                                     const TMessageRecordPtr& pre,
                                                     const TMessageRecordPtr& cur, TMessageRecordPtr& next,
                                                     quint64 target, quint64 min, quint64 max) {
    return controller_.GenerateMessagePanelAndroidSMS(index, pre, cur, next, target, &view_, min, max);
}

bool SavePageBuilder::GenerateMessagePanelMessenger(const TMessageIndexRecord& index,
                                                    const TMessageRecordPtr& pre,
                                                    const TMessageRecordPtr& cur, TMessageRecordPtr& next,
                                                    quint64 target, quint64 min, quint64 max) {
    return controller_.GenerateMessagePanelMessenger(index, pre, cur, next, target, &view_, min, max);
}

bool SavePageBuilder::GenerateMessagePaneliOSWhatsAppWABusiness(
    quint64 source, const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
    const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 target, QString& dateStringPreMessage,
    quint64 min, quint64 max) {
    return controller_.GenerateMessagePaneliOSWhatsAppWABusiness(source, index, pre, cur, next, target,
                                                                 &view_, dateStringPreMessage, min, max);
}

bool SavePageBuilder::GenerateMessagePanelAndroidWhatsAppWABusiness(
    quint64 source, const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
    const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 target, QString& dateStringPreMessage,
    quint64 min, quint64 max) {
    return controller_.GenerateMessagePanelAndroidWhatsAppWABusiness(source, index, pre, cur, next, target,
                                                                     &view_, dateStringPreMessage, min, max);
}
