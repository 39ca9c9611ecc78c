#pragma once

#include <QPointF>
#include <QWidget>

class ButtonMatrix;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class SelectTableView;
class StepSegmentedControl;

// The content of the save panel's window: every control of the three steps and of the three
// loaders, laid out here once, and handed to the panel's controller and to the writers under
// its own name. It has no logic beyond its first position and swallowing mouse events on its
// background (the panel is not dragged by them, and the window never sees them).
//
// Positions given in the panel's own rules count y upwards from the bottom of the parent;
// originUnflipped/setOriginUnflipped convert them, here and nowhere else. Main thread only.
class saveOptionView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 560;

    explicit saveOptionView(QWidget* parent = nullptr);

    // A child's origin with y counted upwards from the bottom of its parent, and back.
    static QPointF originUnflipped(const QWidget* child);
    static void setOriginUnflipped(QWidget* child, const QPointF& origin);

    QPointF lastDragLocation() const { return lastDragLocation_; }

    StepSegmentedControl* mySegmentedControl() const { return mySegmentedControl_; }
    QPushButton* NextButton() const { return NextButton_; }
    QFrame* BoxSteps() const { return BoxSteps_; }
    QFrame* BoxStep1() const { return BoxStep1_; }
    QFrame* BoxStep2() const { return BoxStep2_; }
    QFrame* BoxStep3() const { return BoxStep3_; }
    QFrame* BoxLoader() const { return BoxLoader_; }
    QLabel* LoadText() const { return LoadText_; }
    QProgressBar* ProgressIndicator() const { return ProgressIndicator_; }

    ButtonMatrix* RadioBoxFiletype() const { return RadioBoxFiletype_; }
    ButtonMatrix* RadioBoxPrint() const { return RadioBoxPrint_; }
    QCheckBox* ButtonIgnoreMMS() const { return ButtonIgnoreMMS_; }
    QLabel* TextIgnoreMMS() const { return TextIgnoreMMS_; }
    QSlider* sliderPDFFintSize() const { return sliderPDFFintSize_; }
    QLabel* textPDFFontSize() const { return textPDFFontSize_[0]; }
    QLabel* textPDFFontSize1() const { return textPDFFontSize_[1]; }
    QLabel* textPDFFontSize2() const { return textPDFFontSize_[2]; }
    QLabel* textPDFFontSize3() const { return textPDFFontSize_[3]; }
    QLabel* textPDFFontSize4() const { return textPDFFontSize_[4]; }
    QCheckBox* ButtonMorvaxLogo() const { return ButtonMorvaxLogo_; }
    QLabel* TextMorvaxLogo() const { return TextMorvaxLogo_; }
    ButtonMatrix* RadioBoxSaveToFile() const { return RadioBoxSaveToFile_; }
    QLabel* textSaveToFile() const { return textSaveToFile_; }

    ButtonMatrix* RadioBoxMessageSource() const { return RadioBoxMessageSource_; }
    // A list is its own scroll view here: the two names reach the same widget.
    QWidget* Step2ContactNormalScrollView() const;
    QWidget* Step2ContactDeletedScrollView() const;
    SelectTableView* Step2ContactNormal() const { return Step2ContactNormal_; }
    SelectTableView* Step2ContactDelete() const { return Step2ContactDelete_; }
    QPushButton* ButtonStep2ContactNormalSelectAll() const { return ButtonStep2ContactNormalSelectAll_; }
    QPushButton* ButtonStep2ContactDeleteSelectAll() const { return ButtonStep2ContactDeleteSelectAll_; }
    QLabel* Step2Text() const { return Step2Text_; }
    QLabel* Step2NoteNormal() const { return Step2NoteNormal_; }
    QLabel* Step2NoteDeleted() const { return Step2NoteDeleted_; }
    QFrame* Step2BoxLoaderNormal() const { return Step2BoxLoaderNormal_; }
    QFrame* Step2BoxLoaderDeleted() const { return Step2BoxLoaderDeleted_; }
    QLabel* Step2LoadTextNormal() const { return Step2LoadTextNormal_; }
    QLabel* Step2LoadTextDeleted() const { return Step2LoadTextDeleted_; }
    QProgressBar* Step2ProgressIndicatorNormal() const { return Step2ProgressIndicatorNormal_; }
    QProgressBar* Step2ProgressIndicatorDeleted() const { return Step2ProgressIndicatorDeleted_; }
    QPushButton* Step2ActionDeleted() const { return Step2ActionDeleted_; }

    SelectTableView* Step3Contacts() const { return Step3Contacts_; }
    SelectTableView* Step3Days() const { return Step3Days_; }
    SelectTableView* Step3Messages() const { return Step3Messages_; }
    QPushButton* Step3DaysSelectAll() const { return Step3DaysSelectAll_; }
    QPushButton* Step3MessagesSelectAll() const { return Step3MessagesSelectAll_; }
    QLabel* Step3Text1() const { return Step3Text1_; }
    QLabel* Step3Text2() const { return Step3Text2_; }
    QLabel* Step3Text3() const { return Step3Text3_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildStep1();
    void buildStep2();
    void buildStep3();
    void buildLoader();

    QPointF lastDragLocation_;

    StepSegmentedControl* mySegmentedControl_;
    QPushButton* NextButton_;
    QFrame* BoxSteps_;
    QFrame* BoxStep1_;
    QFrame* BoxStep2_;
    QFrame* BoxStep3_;
    QFrame* BoxLoader_ = nullptr;
    QLabel* LoadText_ = nullptr;
    QProgressBar* ProgressIndicator_ = nullptr;

    ButtonMatrix* RadioBoxFiletype_ = nullptr;
    ButtonMatrix* RadioBoxPrint_ = nullptr;
    QCheckBox* ButtonIgnoreMMS_ = nullptr;
    QLabel* TextIgnoreMMS_ = nullptr;
    QSlider* sliderPDFFintSize_ = nullptr;
    QLabel* textPDFFontSize_[5] = {};
    QCheckBox* ButtonMorvaxLogo_ = nullptr;
    QLabel* TextMorvaxLogo_ = nullptr;
    ButtonMatrix* RadioBoxSaveToFile_ = nullptr;
    QLabel* textSaveToFile_ = nullptr;

    ButtonMatrix* RadioBoxMessageSource_ = nullptr;
    SelectTableView* Step2ContactNormal_ = nullptr;
    SelectTableView* Step2ContactDelete_ = nullptr;
    QPushButton* ButtonStep2ContactNormalSelectAll_ = nullptr;
    QPushButton* ButtonStep2ContactDeleteSelectAll_ = nullptr;
    QLabel* Step2Text_ = nullptr;
    QLabel* Step2NoteNormal_ = nullptr;
    QLabel* Step2NoteDeleted_ = nullptr;
    QFrame* Step2BoxLoaderNormal_ = nullptr;
    QFrame* Step2BoxLoaderDeleted_ = nullptr;
    QLabel* Step2LoadTextNormal_ = nullptr;
    QLabel* Step2LoadTextDeleted_ = nullptr;
    QProgressBar* Step2ProgressIndicatorNormal_ = nullptr;
    QProgressBar* Step2ProgressIndicatorDeleted_ = nullptr;
    QPushButton* Step2ActionDeleted_ = nullptr;

    SelectTableView* Step3Contacts_ = nullptr;
    SelectTableView* Step3Days_ = nullptr;
    SelectTableView* Step3Messages_ = nullptr;
    QPushButton* Step3DaysSelectAll_ = nullptr;
    QPushButton* Step3MessagesSelectAll_ = nullptr;
    QLabel* Step3Text1_ = nullptr;
    QLabel* Step3Text2_ = nullptr;
    QLabel* Step3Text3_ = nullptr;
};
