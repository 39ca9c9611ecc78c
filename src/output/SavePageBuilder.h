/*
 * Declares a message-panel builder that owns a minimal view describing only a width and lends it
 * to a borrowed view controller for layout. The pagers drive it through the same protocol as the
 * window's table. reloadData does nothing because no table is shown.
 */
#pragma once

#include "cells/SSMessageCellProtocol.h"
#include "conversation/messagePanelBuilderProtocol.h"

class SSMessageViewController;

// The conversation view's row builders over a view controller of its own, laying rows out at a
// fixed width: what the save tool and the benchmarks give the pagers in place of the window's
// bubble table. Any thread, like the builders it forwards to.
class SavePageBuilder : public messagePanelBuilderProtocol {
public:
    SavePageBuilder(SSMessageViewController& controller, double width);

    // Only the builder calls that follow see the new width; nothing is rebuilt here.
    void setWidth(double width) { view_.width = width; }

    void clear() override;
    void reloadData() override {}
    bool GenerateMessagePaneliOSSMS(const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
                                    const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 target,
                                    quint64 min, quint64 max) override;
    bool GenerateMessagePanelAndroidSMS(const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
                                        const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 target,
                                        quint64 min, quint64 max) override;
    bool GenerateMessagePanelMessenger(const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
                                       const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 target,
                                       quint64 min, quint64 max) override;
    bool GenerateMessagePaneliOSWhatsAppWABusiness(quint64 source, const TMessageIndexRecord& index,
                                                   const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                                                   TMessageRecordPtr& next, quint64 target,
                                                   QString& dateStringPreMessage, quint64 min,
                                                   quint64 max) override;
    bool GenerateMessagePanelAndroidWhatsAppWABusiness(quint64 source, const TMessageIndexRecord& index,
                                                       const TMessageRecordPtr& pre,
                                                       const TMessageRecordPtr& cur, TMessageRecordPtr& next,
                                                       quint64 target, QString& dateStringPreMessage,
                                                       quint64 min, quint64 max) override;

private:
    // A control view whose bounds are a zero-height rectangle at the origin, as wide as width. The
    // builders receive its address, so it lives exactly as long as this object.
    struct PageView : SSMessageControlView {
        double width = 0;
        QRectF bounds() const override { return {0, 0, width, 0}; }
    };
    // Borrowed, not owned: the controller passed to the constructor must outlive this builder.
    SSMessageViewController& controller_;
    PageView view_;
};
