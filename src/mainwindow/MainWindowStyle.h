#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Metrics and colours of the main window, in one place. One point of the original layout
// is one pixel. Positions are in Qt's top-left coordinates.
namespace MainWindowStyle {

// Window.
inline constexpr int kDefaultWidth = 1100;
inline constexpr int kDefaultHeight = 720;
inline constexpr int kMinimumWidth = 860;
inline constexpr int kMinimumHeight = 560;

// The history list on the left and the right-hand area beside it.
inline constexpr int kHistoryWidth = 280;
inline constexpr int kRightAreaLeft = 296;       // 280 + a 16 gutter
inline constexpr int kRightAreaRightMargin = 16; // width = window width - 280 - 32
inline constexpr int kBottomBandHeight = 50;     // the button band below the right-hand area

// Right-hand area parts.
inline constexpr int kSourceStripHeight = 44;
inline constexpr int kTopPanelHeight = 40;
inline constexpr int kBottomPanelHeight = 8;
inline constexpr int kSourceButtonWidth = 158;
inline constexpr int kSourceButtonHeightSelected = 38;
inline constexpr int kSourceButtonHeight = 32;
inline constexpr int kSourceButtonStep = 157;
inline constexpr int kConversationCellHeight = 61;
inline constexpr int kSegmentEdge = 8;
inline constexpr int kContentOverBottomPanel = 4;  // the content overlaps the bottom panel
inline constexpr int kTopPanelOverContent = 1;     // the top panel overlaps the content
inline constexpr int kSourceRoomAbove = 38;        // kept above the top panel for the source buttons
inline constexpr int kSegmentWidth = 34;           // one image segment of the top panel's controls
inline constexpr int kSegmentHeight = 24;

// Loader.
inline constexpr int kLoaderTextHeight = 20;
inline constexpr double kLoaderTextFontSize = 12.0;
inline constexpr double kLoaderNoteFontSize = 12.0;
inline constexpr int kLoaderBarWidth = 320;
inline constexpr int kLoaderBarHeight = 8;
inline constexpr int kLoaderBarGap = 10;          // main text bottom to bar top
inline constexpr int kLoaderNoteGap = 16;         // bar (or main text) bottom to note top
inline constexpr int kLoaderNoteMaxWidth = 460;
inline constexpr int kLoaderNoteMaxHeight = 190;
inline constexpr int kLoaderSpinnerSize = 16;
inline constexpr int kLoaderIconSize = 32;
inline constexpr int kLoaderIconGap = 4;
inline constexpr int kLoaderButtonWidth = 260;
inline constexpr int kLoaderButtonHeight = 28;

// Colours.
inline const QColor kWindowBackground{0xf6, 0xf7, 0xf9};
inline const QColor kSidebarBackground{0xec, 0xef, 0xf3};
inline const QColor kSidebarSeparator{0xd3, 0xd8, 0xdf};
inline const QColor kPanelBackground{0xff, 0xff, 0xff};
inline const QColor kPanelBorder{0xd9, 0xdd, 0xe3};
inline const QColor kTopPanelBackground{0xf2, 0xf4, 0xf7};
inline const QColor kSecondaryLabel{0x6e, 0x73, 0x7a};  // the platform's secondary label grey
inline const QColor kAccent{0x2e, 0x7d, 0x5b};
inline const QColor kBarTrack{0xe2, 0xe6, 0xeb};

// An icon of the artwork served from ":/images/<name>.svg".
QIcon svgIcon(const QString& name);

}  // namespace MainWindowStyle
