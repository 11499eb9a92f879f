#pragma once
// The application object's state as the app sees it: active or not, its local notifications,
// the network activity indicator, URLs it asked to open, URLs opened into it and its background
// keep-alive handler. The platform (or a test) moves the state; nothing here draws.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class ApplicationState { Active, Inactive, Background };

struct LocalNotification {
  int64_t fire_wall_seconds = 0;
  std::string alert_body;   // empty: none
  std::string alert_action;
  bool has_action = false;
  std::map<std::string, std::string> user_info;
};

class Application {
 public:
  static Application& shared();

  ApplicationState state() const;
  void set_state(ApplicationState state);

  void schedule_local_notification(LocalNotification notification);
  std::vector<LocalNotification> scheduled_local_notifications() const;
  void cancel_all_local_notifications();

  bool network_activity_indicator_visible() const;
  void set_network_activity_indicator_visible(bool visible);

  // Records the request; the desktop has no store or dialler to hand it to.
  void open_url(const std::string& url);
  std::vector<std::string> opened_urls() const;

  // A URL of the app's own scheme opened into the app (another app returning to it, or a start
  // by URL): the app registers its handler, and the platform, or a test, hands the URL to it.
  // The handler runs on the caller's thread, the main one. False when no handler is registered.
  using OpenUrlHandler = std::function<bool(const std::string& url)>;
  void set_open_url_handler(OpenUrlHandler handler);
  bool handle_open_url(const std::string& url);

  // The screen stays lit while the idle timer is off (during a call).
  bool idle_timer_disabled() const;
  void set_idle_timer_disabled(bool disabled);
  // The proximity sensor: watched only while monitoring is on; the platform (or a test) reports
  // whether something is close to the screen.
  bool proximity_monitoring_enabled() const;
  void set_proximity_monitoring_enabled(bool enabled);
  bool proximity_state() const;
  void set_proximity_state(bool close);

  void set_keep_alive_timeout(double seconds, std::function<void()> handler);
  // The platform calls this at the keep-alive interval while in the background.
  void run_keep_alive_handler();

 private:
  Application() = default;
  mutable std::mutex mutex_;
  ApplicationState state_ = ApplicationState::Active;      // guarded by mutex_
  std::vector<LocalNotification> notifications_;           // guarded by mutex_
  bool activity_indicator_ = false;                        // guarded by mutex_
  std::vector<std::string> opened_urls_;                   // guarded by mutex_
  OpenUrlHandler open_url_handler_;                        // guarded by mutex_
  bool idle_timer_disabled_ = false;                       // guarded by mutex_
  bool proximity_monitoring_ = false;                      // guarded by mutex_
  bool proximity_close_ = false;                           // guarded by mutex_
  std::function<void()> keep_alive_;                       // guarded by mutex_
};

}  // namespace platform
