/*
 * Holds one process-wide record of app state that any thread may read or change. Methods lock
 * mutex_ just long enough to read or write it, and lists are returned as copies. The two stored
 * handlers are copied under the lock and called after it is released, so they may call back into
 * this object without a deadlock.
 */
#include "platform/foundation/application.h"

namespace platform {

Application& Application::shared() {
  static Application instance;
  return instance;
}

ApplicationState Application::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void Application::set_state(ApplicationState state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

void Application::schedule_local_notification(LocalNotification notification) {
  std::lock_guard lock(mutex_);
  // Stays listed until cancelled, even past its fire time: nothing here watches the clock.
  notifications_.push_back(std::move(notification));
}

std::vector<LocalNotification> Application::scheduled_local_notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

void Application::cancel_all_local_notifications() {
  std::lock_guard lock(mutex_);
  notifications_.clear();
}

bool Application::network_activity_indicator_visible() const {
  std::lock_guard lock(mutex_);
  return activity_indicator_;
}

void Application::set_network_activity_indicator_visible(bool visible) {
  std::lock_guard lock(mutex_);
  activity_indicator_ = visible;
}

void Application::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_urls_.push_back(url);
}

std::vector<std::string> Application::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

void Application::set_open_url_handler(OpenUrlHandler handler) {
  std::lock_guard lock(mutex_);
  open_url_handler_ = std::move(handler);
}

bool Application::handle_open_url(const std::string& url) {
  OpenUrlHandler handler;
  {
    std::lock_guard lock(mutex_);
    // The copy also stays alive if the handler is replaced while it runs.
    handler = open_url_handler_;
  }
  return handler && handler(url);
}

bool Application::idle_timer_disabled() const {
  std::lock_guard lock(mutex_);
  return idle_timer_disabled_;
}

void Application::set_idle_timer_disabled(bool disabled) {
  std::lock_guard lock(mutex_);
  idle_timer_disabled_ = disabled;
}

bool Application::proximity_monitoring_enabled() const {
  std::lock_guard lock(mutex_);
  return proximity_monitoring_;
}

void Application::set_proximity_monitoring_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  proximity_monitoring_ = enabled;
  // Without this, an old report would show as close when monitoring is next turned on.
  if (!enabled) proximity_close_ = false;
}

bool Application::proximity_state() const {
  std::lock_guard lock(mutex_);
  return proximity_monitoring_ && proximity_close_;
}

void Application::set_proximity_state(bool close) {
  std::lock_guard lock(mutex_);
  // A report made while monitoring is off is stored, and shows once monitoring goes on.
  proximity_close_ = close;
}

// The interval is not stored; the caller of run_keep_alive_handler sets the pace. An empty handler
// removes the former one.
void Application::set_keep_alive_timeout(double, std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  keep_alive_ = std::move(handler);
}

void Application::run_keep_alive_handler() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = keep_alive_;
  }
  if (handler) handler();
}

}  // namespace platform
