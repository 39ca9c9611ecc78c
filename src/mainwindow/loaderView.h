#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class loaderSpinner;

// What the right-hand area shows while a long task runs: an optional icon and spinner left
// of a one-line title (to which the percentage is appended), an optional bar that only
// rises, a wrapped note below, and the Start/Stop button of the deleted-message scan.
//
// Main thread only. Every change repaints the changed parts at once instead of running the
// event loop: the calls arrive inside synchronous reports of workers, and handling user
// input there would re-enter the program.
class loaderView : public QWidget {
    Q_OBJECT
public:
    explicit loaderView(QWidget* parent = nullptr);

    // A new state of the loader. A null note or svgName hides the part like an empty one,
    // except that a null svgName always hides the icon (an empty one too).
    void showLoaderView(bool showBar, bool showSpinner, const QString& loaderText, const QString& textNote,
                        const QString& imageSVG);
    // The title followed by " N%" with N the whole part of percent.
    void showLoaderView(double percent);
    // Takes the value only when it is strictly above the bar's value; then shows the percentage.
    bool setProgress(double value);
    // An empty determinate bar of maximum 100.
    void initProgress();
    // Replaces the note and gives it the size passed; the note keeps its place.
    void showLoaderViewNote(const QString& note, const QSize& destSize);
    // Takes the loader away (hides it) with its spinner, title and bar.
    void hideLoaderView();

    loaderSpinner* mainLoader() const { return mainLoader_; }
    QProgressBar* mainProgress() const { return mainProgress_; }
    QLabel* mainLoaderText() const { return mainLoaderText_; }
    QLabel* noteLoaderText() const { return noteLoaderText_; }
    QPushButton* startStopReadDeletedMessage() const { return startStopReadDeletedMessage_; }
    QLabel* mainImageView() const { return mainImageView_; }
    const std::optional<QString>& mainLoaderTextBackup() const { return mainLoaderTextBackup_; }

    // The bar's value (fractions kept: 40.5 is above 40).
    double progressValue() const { return progressValue_; }
    // The main text's top edge; the right-hand area keeps it at a fixed share of the height.
    int mainTextTop() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setMainText(const QString& text);
    int naturalTextWidth(const QString& text) const;
    void placeMainText(int width);
    void placeSideParts();
    void placeBar();
    void placeNote();
    void renderIcon(const QString& name);
    void repaintNow();

    loaderSpinner* mainLoader_;
    QProgressBar* mainProgress_;
    QLabel* mainLoaderText_;
    QLabel* noteLoaderText_;
    QPushButton* startStopReadDeletedMessage_;
    QLabel* mainImageView_;
    std::optional<QString> mainLoaderTextBackup_;
    double progressValue_ = 0.0;
    int textWidth_ = 0;
};
