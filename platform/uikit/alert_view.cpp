/*
 * Keeps the lists of alerts and action sheets that are up and plays the user's taps on them.
 * Showing adds a shared owner to a list, and dismissing or tapping removes it and tells the
 * delegate. Visibility is simply membership in the list, so there is no separate flag to keep in
 * step. The lists have no lock, so all calls belong on one thread.
 */
#include "platform/uikit/alert_view.h"

#include <algorithm>

namespace ui {
namespace {

std::vector<std::shared_ptr<AlertView>>& alerts() {
  static std::vector<std::shared_ptr<AlertView>> list;
  return list;
}

std::vector<std::shared_ptr<ActionSheet>>& sheets() {
  static std::vector<std::shared_ptr<ActionSheet>> list;
  return list;
}

template <class T>
void remove_from(std::vector<std::shared_ptr<T>>& list, const T* item) {
  // Compares by address. Erasing may drop the last owner, so callers that use the object
  // afterwards hold a reference of their own.
  list.erase(std::remove_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; }), list.end());
}

int index_of(const std::vector<std::string>& titles, const std::string& title) {
  auto it = std::find(titles.begin(), titles.end(), title);
  return it == titles.end() ? -1 : static_cast<int>(it - titles.begin());
}

}  // namespace

// An empty cancel title means no cancel button, and the others then start at 0: "Cancel" with
// {"OK"} puts OK at index 1, "" with {"OK"} puts it at 0.
AlertView::AlertView(std::string t, std::string m, AlertViewDelegate* d, std::string cancel, std::vector<std::string> others)
    : title(std::move(t)), message(std::move(m)), delegate(d), has_cancel_(!cancel.empty()) {
  if (has_cancel_) buttons_.push_back(std::move(cancel));
  for (auto& other : others) buttons_.push_back(std::move(other));
}

std::shared_ptr<AlertView> AlertView::make(std::string t, std::string m, AlertViewDelegate* d, std::string cancel,
                                           std::vector<std::string> others) {
  return std::make_shared<AlertView>(std::move(t), std::move(m), d, std::move(cancel), std::move(others));
}

void AlertView::show() {
  // The lock yields null for an object no shared_ptr owns, and show then does nothing. The
  // visible() test keeps an alert from being listed twice.
  if (auto self = weak_from_this().lock(); self && !visible()) alerts().push_back(std::move(self));
}

bool AlertView::visible() const {
  return std::any_of(alerts().begin(), alerts().end(), [this](const auto& a) { return a.get() == this; });
}

void AlertView::dismiss_with_clicked_button(int index, bool) {
  // Makes a repeated dismissal harmless: the delegate hears of it once per showing.
  if (!visible()) return;
  auto keep = weak_from_this().lock();  // the action may drop the last owner
  // Removed before the delegate is called, so a handler sees this alert as gone and may show it or
  // another one.
  remove_from(alerts(), this);
  if (delegate) delegate->alert_did_dismiss(*this, index);
}

bool AlertView::tap_button(const std::string& t) {
  const int index = index_of(buttons_, t);
  if (index < 0 || !visible()) return false;
  auto keep = weak_from_this().lock();  // the action may drop the last owner
  // The alert is still listed during this call. If the handler dismisses it itself, the dismissal
  // below returns early and alert_did_dismiss is not sent again.
  if (delegate) delegate->alert_clicked_button(*this, index);
  dismiss_with_clicked_button(index, true);
  return true;
}

const std::vector<std::shared_ptr<AlertView>>& AlertView::shown() { return alerts(); }
// Empties the list without telling any delegate.
void AlertView::dismiss_all_for_testing() { alerts().clear(); }

int ActionSheet::add_button(std::string t) {
  buttons_.push_back(std::move(t));
  // The new button's index, 0 for the first; a caller can assign it to cancel_button_index.
  return static_cast<int>(buttons_.size()) - 1;
}

void ActionSheet::show_in_view(View&) {
  if (auto self = weak_from_this().lock(); self && !visible()) sheets().push_back(std::move(self));
}

bool ActionSheet::visible() const {
  return std::any_of(sheets().begin(), sheets().end(), [this](const auto& s) { return s.get() == this; });
}

bool ActionSheet::tap_button(const std::string& t) {
  const int index = index_of(buttons_, t);
  if (index < 0 || !visible()) return false;
  auto keep = weak_from_this().lock();  // the action may drop the last owner
  // Unlike an alert, a sheet leaves the list before its only callback, so the handler may show it
  // again at once.
  remove_from(sheets(), this);
  if (delegate) delegate->sheet_clicked_button(*this, index);
  return true;
}

const std::vector<std::shared_ptr<ActionSheet>>& ActionSheet::shown() { return sheets(); }
void ActionSheet::dismiss_all_for_testing() { sheets().clear(); }

bool modal_alert_shown() { return !alerts().empty() || !sheets().empty(); }

}  // namespace ui
