/*
 * Builds the backup password panel: a message label, a masked password entry with a clear button
 * beside it, and an OK button, stacked in a centred column under a padlock that paintEvent draws.
 * Text given to setNotification is kept as set and shown with its '\r' turned into line breaks.
 * prepareBackupPassword resets the entry and button for a new request, and any keystroke in the
 * entry swaps the message for the fixed request text. layoutParts places every child from the
 * current width, at construction and on each resize, and shares padlockRect with paintEvent so the
 * drawing and the column line up.
 */
#include "iphone/widgets/needBackupPasswordView.h"

#include "platform/AppFont.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// Metrics and colours of the panel, in one place.
struct Style {
    static constexpr int kNotificationWidth = 460;
    static constexpr int kColumnWidth = 320;
    static constexpr int kTop = 90;
    static constexpr int kPadlockSize = 56;
    static constexpr int kGap = 18;
    static constexpr int kNotificationHeight = 72;
    static constexpr int kEntryHeight = 30;
    static constexpr int kClearSize = 30;
    static constexpr int kButtonWidth = 120;
    static constexpr int kButtonHeight = 32;
    static constexpr double kNotificationFont = 14;
    static constexpr double kEntryFont = 14;
    static inline const QColor kBackground{248, 249, 251};
    static inline const QColor kText{32, 52, 79};
    static inline const QColor kPadlock{59, 91, 134};
};

// Lines are split by '\r', as in the messages passed in; setNotification turns them into line
// breaks, giving a title, a blank line and the instruction.
const QString kEditText =
    QStringLiteral("Backup Password Required\r\rPlease enter the password when you backup this iDevice");

}  // namespace

needBackupPasswordView::needBackupPasswordView(QWidget* parent)
    : QWidget(parent),
      backupNotification_(new QLabel(this)),
      backupPassword_(new QLineEdit(this)),
      backupPasswordClearButton_(new QPushButton(QStringLiteral("\u00D7"), this)),
      backupUnlockButton_(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("needBackupPasswordView"));
    // The Window colour fills the panel on its own, so paintEvent only adds the padlock; the
    // keyhole, painted in that same colour, reads as a hole because of this.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Style::kBackground);
    palette.setColor(QPalette::WindowText, Style::kText);
    setPalette(palette);

    backupNotification_->setObjectName(QStringLiteral("backupNotification"));
    backupNotification_->setFont(AppFont::font(Style::kNotificationFont, false));
    backupNotification_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    backupNotification_->setWordWrap(true);

    backupPassword_->setObjectName(QStringLiteral("backupPassword"));
    backupPassword_->setEchoMode(QLineEdit::Password);
    backupPassword_->setFont(AppFont::font(Style::kEntryFont, false));
    backupPassword_->setPlaceholderText(QStringLiteral("Backup password"));
    // No input method may keep or predict what is typed here.
    backupPassword_->setAttribute(Qt::WA_InputMethodEnabled, false);
    // textEdited fires only for the user's typing, not for clear() or setText, so
    // prepareBackupPassword's reset does not replace the message it has just set.
    connect(backupPassword_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });

    backupPasswordClearButton_->setObjectName(QStringLiteral("backupPasswordClearButton"));
    backupPasswordClearButton_->setFlat(true);
    backupPasswordClearButton_->setFont(AppFont::font(16, true));
    backupPasswordClearButton_->setToolTip(QStringLiteral("Clear"));
    // Clicking the clear button leaves keyboard focus in the entry.
    backupPasswordClearButton_->setFocusPolicy(Qt::NoFocus);

    backupUnlockButton_->setObjectName(QStringLiteral("backupUnlockButton"));
    backupUnlockButton_->setFont(AppFont::font(13, true));
    backupUnlockButton_->setDefault(true);
    // Return in the entry presses the unlock button, as the default button of the panel.
    connect(backupPassword_, &QLineEdit::returnPressed, backupUnlockButton_, &QPushButton::click);
    layoutParts();
}

void needBackupPasswordView::setNotification(const QString& text) {
    notification_ = text;
    // notification_ keeps the '\r' so notification() returns the text exactly as set; only the
    // copy shown by the label gets '\n'.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    backupNotification_->setText(shown);
}

void needBackupPasswordView::prepareBackupPassword(const QString& notification) {
    backupPassword_->clear();
    backupPassword_->setEnabled(true);
    backupUnlockButton_->setText(QStringLiteral("OK"));
    backupUnlockButton_->setEnabled(true);
    setNotification(notification);
}

void needBackupPasswordView::controlTextDidChange() { setNotification(kEditText); }

QRect needBackupPasswordView::padlockRect() const {
    return {(width() - Style::kPadlockSize) / 2, Style::kTop, Style::kPadlockSize, Style::kPadlockSize};
}

void needBackupPasswordView::layoutParts() {
    const int left = (width() - Style::kColumnWidth) / 2;
    // QRect::bottom() is top + height - 1, hence the + 1: with the 56-point padlock at 90, the
    // message starts at 146 + 18 = 164.
    int y = padlockRect().bottom() + 1 + Style::kGap;
    backupNotification_->setGeometry((width() - Style::kNotificationWidth) / 2, y, Style::kNotificationWidth,
                                     Style::kNotificationHeight);
    y += Style::kNotificationHeight + Style::kGap;
    // The entry stops 6 points short of the clear button at the column's right end. At width 800:
    // left 240, entry at (240, 254) and 284 wide, clear button at x 530; the OK button then goes
    // to (340, 302).
    backupPassword_->setGeometry(left, y, Style::kColumnWidth - Style::kClearSize - 6, Style::kEntryHeight);
    backupPasswordClearButton_->setGeometry(left + Style::kColumnWidth - Style::kClearSize, y,
                                            Style::kClearSize, Style::kClearSize);
    y += Style::kEntryHeight + Style::kGap;
    backupUnlockButton_->setGeometry((width() - Style::kButtonWidth) / 2, y, Style::kButtonWidth,
                                     Style::kButtonHeight);
}

void needBackupPasswordView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void needBackupPasswordView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // A padlock: the shackle as an arch over a rounded body with a keyhole.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = padlockRect();
    const double w = box.width();
    // The body is the lower 58% of the box: for the 56-point box it starts 23.52 below the top and
    // is 32.48 high.
    const QRectF body(box.left(), box.top() + w * 0.42, w, w * 0.58);
    QPen shackle(Style::kPadlock, w * 0.11, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(shackle);
    painter.setBrush(Qt::NoBrush);
    const QRectF arch(box.left() + w * 0.2, box.top() + w * 0.04, w * 0.6, w * 0.7);
    // Angles are in sixteenths of a degree, so 0 to 180 * 16 draws the upper half of the ellipse,
    // from its right end round to its left.
    painter.drawArc(arch, 0, 180 * 16);
    // The legs start at the arch's vertical centre, where the half-ellipse ends, and run down to
    // the body's top so the shackle meets it.
    painter.drawLine(QPointF(arch.left(), arch.center().y()), QPointF(arch.left(), body.top()));
    painter.drawLine(QPointF(arch.right(), arch.center().y()), QPointF(arch.right(), body.top()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Style::kPadlock);
    painter.drawRoundedRect(body, w * 0.1, w * 0.1);
    painter.setBrush(Style::kBackground);
    // The keyhole is a circle 42% down the body, with a slot 6% of the box wide hanging below it.
    const QPointF hole(body.center().x(), body.top() + body.height() * 0.42);
    painter.drawEllipse(hole, w * 0.07, w * 0.07);
    painter.drawRect(QRectF(hole.x() - w * 0.03, hole.y(), w * 0.06, body.height() * 0.3));
}
