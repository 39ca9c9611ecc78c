#pragma once

#include "conversation/widgets/SSMessageInfoSelect.h"

#include <QObject>
#include <QPointer>

class regView;

// The options panel's sender and time form choices as the bubble table's swipe reads them.
// Owned by the panel (its QObject parent); main thread.
class optionsInfoSelect : public QObject, public SSMessageInfoSelect {
    Q_OBJECT
public:
    explicit optionsInfoSelect(regView* view);
    int senderInfoSelect() const override;
    int dateInfoSelect() const override;

private:
    QPointer<regView> view_;
};
