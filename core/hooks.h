// The few ways plain C++ code reaches the windows.
//
// The windows install these at start-up; tests install their own. Every hook
// has a harmless default (no window: nothing is shown, events are not pumped,
// the model index is 0), so engine code runs alone.
#pragma once

#include <functional>
#include <string>

namespace kv {

struct Hooks {
    // Index of the data window's model list (the model number, 0..10).
    std::function<int()> modelIndex;
    // Let pending user-interface events run once (a click in the log may clear gFitRunning).
    std::function<void()> doEvents;
    // Append one text and a line break at the end of the log (PrintIt).
    std::function<void(const std::string&)> printIt;
    // Text of the log window's status bar.
    std::function<void(const std::string&)> setLogStatus;
    // Hourglass (true) or normal (false) mouse pointer.
    std::function<void(bool)> setBusyPointer;
    // The current folder has changed (a file was saved elsewhere): the data
    // window shows it and lists its files.
    std::function<void()> folderChanged;
};

// The installed hooks; assign members to install.
Hooks& hooks();

// Restores the defaults (tests call this between cases).
void ResetHooks();

// Convenience wrappers over the installed hooks.
int CurrentModelIndex();
void DoEvents();
void PrintIt(const std::string& text);
void SetLogStatus(const std::string& text);
void FolderChanged();

// Shows the hourglass for its lifetime and restores the normal pointer on
// every way out.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace kv
