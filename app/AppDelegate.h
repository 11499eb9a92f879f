#pragma once
// The app's start: it checks the system's version, records the app's version, puts the first
// login screen into the window and starts the engine bridge. The main interface that each login
// installs is hooked into the login screen before it loads. The program's main makes one
// delegate for the process and runs the main run loop once the start-up has returned:
//
//   AppDelegate delegate(stop_the_run_loop);
//   delegate.application_didFinishLaunchingWithOptions();
//   ... the main run loop runs ...
//
// Main thread only.
#include <functional>
#include <memory>

#include "app/LoginVC.h"
#include "platform/uikit/window.h"

class AppDelegate {
 public:
  // How the process ends on a system that is too old, with the exit status: the program stops
  // its run loop and returns it, a test writes it down.
  using ExitHook = std::function<void(int status)>;
  explicit AppDelegate(ExitHook exitProcess) : exitProcess_(std::move(exitProcess)) {}

  // The start-up. On a system below 5.0 it shows why, waits 3 s and ends the process instead
  // (nothing else is started). True.
  bool application_didFinishLaunchingWithOptions();

  // The app's window, and the first login screen; both kept for the life of the process.
  ui::Window* window = nullptr;
  std::shared_ptr<LoginVC> loginVC;

 private:
  ExitHook exitProcess_;
};
