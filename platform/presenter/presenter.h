#pragma once
// The local web page that draws the screen model for a person and feeds their input back. It
// only listens to the model: a repeating timer on the main run loop takes a snapshot of the
// screen and sends it to the open pages when it changed; the page's input is posted to the main
// run loop, so it is taken during the screens' nested waits too.
//
//   Presenter presenter;          // main thread
//   presenter.start();            // serves 127.0.0.1 at a port the system picks
//   print(presenter.address());   // http://127.0.0.1:PORT/TOKEN/, the token new for each run
//   ... the main run loop runs ...
//   presenter.stop();             // or its destructor
//
// Requests outside the token, or whose Host or Origin is not that address, are refused, so no
// other page or user of the machine drives the phone.
#include <functional>
#include <memory>
#include <string>

namespace platform::presenter {

struct PresenterOptions {
  double interval_s = 0.05;  // how often the screen is looked at
  int max_pages = 4;         // pages open at once; each holds a thread of the server
};

class Presenter {
 public:
  explicit Presenter(PresenterOptions options = {});
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // A screen no menu of the app opens, offered beside the phone: a person's tap runs `open` on
  // the main run loop. Before start().
  void add_shortcut(std::string label, std::function<void()> open);

  // False when no port could be had or it already runs.
  bool start();
  void stop();
  bool running() const;
  // The page's address; empty until started.
  std::string address() const;
  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::presenter
