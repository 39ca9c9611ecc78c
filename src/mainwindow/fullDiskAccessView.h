#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class NSCustomSegmentedControl;
class QLabel;
class QPushButton;

// The Full Disk Access guide: four numbered steps that tell the user how to let the program
// read the folders it needs, a figure per step with a selector over the figures, and a button
// (step 1) that opens the settings pane. Wording and figures follow the running system's
// version (read anew by every operation): before version 13 the older wording with six
// figures, from 13 on the newer wording with four. Pointing at a step selects its figure
// and, for steps 2 to 4, shades the step's text light gray until the pointer leaves.
//
// Placed by showFullDiskAccessView in the main window view, 10 points from its right edge
// and 70 points above its bottom edge. Main thread only.
class fullDiskAccessView : public QWidget {
    Q_OBJECT
public:
    // The address of the settings pane the step-1 button opens.
    static const QString kSettingsAddress;
    // The pointer-entered handling of the steps' hover areas is installed once; the guide
    // answers the same at every showing.
    explicit fullDiskAccessView(QWidget* parent = nullptr);

    // Fills the texts, segments and first figure for the running system and places the guide
    // in its parent (the main window view, or the panel standing in its place).
    void showFullDiskAccessView();
    // The step-1 button's action: hands the settings address to the opener; the outcome is
    // not reported.
    void openPreferenceClick();
    // The selector's action: the figure of the selected segment; a segment without a figure
    // (or none selected) keeps the figure shown.
    void stepsSegmentedControlClick();
    // The hover handling, with the hover area's user data: the step's number "1" to "4".
    void mouseEntered(const QString& userData);
    void mouseExited(const QString& userData);

    // Outlets.
    QPushButton* buttonStep1() const { return buttonStep1_; }
    QLabel* textFileStep2() const { return textFileStep2_; }
    QLabel* textFileStep3() const { return textFileStep3_; }
    QLabel* textFileStep4() const { return textFileStep4_; }
    NSCustomSegmentedControl* stepsSegmentedControl() const { return stepsSegmentedControl_; }
    QLabel* stepsImage() const { return stepsImage_; }

    // The step-1 button's title as written (the button itself shows "&" doubled, since a single
    // one would mark a keyboard shortcut).
    const QString& step1Title() const { return step1Title_; }
    // The name of the figure shown (empty before the first showing).
    const QString& figureName() const { return figureName_; }
    // Whether the step's text (2 to 4) has its hover background.
    bool stepBackgroundOn(int step) const;
    // Places the guide by its corner rule again (after the window's layout moved its panel).
    void placeInParent();
    // The step element of a number 1 to 4; null for any other.
    QWidget* stepElement(int step) const;

    // Test seam: receives the settings address instead of the platform's opener.
    void setSettingsPaneOpener(std::function<void(const QString&)> opener) { opener_ = std::move(opener); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFigure(const QString& name);
    void setStepBackground(QLabel* text, bool on);
    QLabel* stepText(int step) const;

    QPushButton* buttonStep1_;
    QLabel* textFileStep2_;
    QLabel* textFileStep3_;
    QLabel* textFileStep4_;
    NSCustomSegmentedControl* stepsSegmentedControl_;
    QLabel* stepsImage_;
    QString step1Title_;
    QString figureName_;
    std::function<void(const QString&)> opener_;
};
