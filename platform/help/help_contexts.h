// The help context numbers of the program: every window, tab page and menu
// that has a page in the help carries one, and data/help/contexts.txt maps
// each number to its page. F1 opens the number of the nearest widget, from
// the focused one outward, that carries one (help_key.h).
//
// The numbers of the menus, the data window's pages, the simulation's and the
// matching window's tabs, the preview and the confidence window are fixed by
// the program's design; the others were chosen for this help.
#pragma once

#include <array>

class QObject;
class QWidget;

namespace kv::help {

// The dynamic property that holds a widget's or menu's context number.
inline constexpr const char* kContextProperty = "helpContext";

inline constexpr int kContents = 0;
inline constexpr int kMainWindow = 1000;
inline constexpr int kFileMenu = 1010;
inline constexpr int kGraphsMenu = 1020;
inline constexpr int kPrintMenu = 1030;
inline constexpr int kOptionsMenu = 1040;
inline constexpr int kSimulationMenu = 1050;
inline constexpr int kWindowMenu = 1060;
inline constexpr int kHelpMenu = 1070;
inline constexpr int kLogWindow = 1100;
inline constexpr int kAboutWindow = 1110;
inline constexpr int kGallery = 1120;
// The data window's pages: 2000 + 10 x page number.
inline constexpr int kSourceFiles = 2000;
inline constexpr int kLoadedData = 2010;
inline constexpr int kFitControl = 2020;
inline constexpr int kEditPage = 2030;
// The preview and the confidence window share the "Fit Control" topic.
inline constexpr int kPreview = kFitControl;
inline constexpr int kConfidence = kFitControl;
inline constexpr int kRefConcTool = 2040;
inline constexpr int kCrossCorrelation = 2050;
inline constexpr int kNonidealityWarning = 2060;
inline constexpr int kDataSetInfo = 2070;
inline constexpr int kRefConcHint = 2080;
// The simulation window's tabs.
inline constexpr int kSimInput = 5010;
inline constexpr int kSimData = 5020;
inline constexpr int kSimPlots = 5030;
// The matching window and its tabs.
inline constexpr int kMatch = 6000;
inline constexpr int kMatchLoad = 6010;
inline constexpr int kMatchMatch = 6020;
inline constexpr int kMatchResults = 6030;
inline constexpr int kMatchPlots = 6040;
inline constexpr int kPrintOptions = 7000;

// Every number the program gives a window, tab or menu.
inline constexpr std::array kAllContexts = {
    kMainWindow, kFileMenu,    kGraphsMenu,      kPrintMenu,          kOptionsMenu,  kSimulationMenu,
    kWindowMenu, kHelpMenu,    kLogWindow,       kAboutWindow,        kGallery,      kSourceFiles,
    kLoadedData, kFitControl,  kEditPage,        kRefConcTool,        kCrossCorrelation,
    kNonidealityWarning,       kDataSetInfo,     kRefConcHint,        kSimInput,     kSimData,
    kSimPlots,   kMatch,       kMatchLoad,       kMatchMatch,         kMatchResults, kMatchPlots,
    kPrintOptions,
};

// Gives o the context number.
void SetContext(QObject* o, int context);
// The number of w or of its nearest ancestor that carries one; 0 (the
// contents) when none does.
int ContextAt(const QWidget* w);

}  // namespace kv::help
