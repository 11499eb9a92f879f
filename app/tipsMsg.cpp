/*
 * Blocks touches with a cover at once and adds a spinner box if the wait lasts. showMy puts up the
 * cover and starts a timer, sleepShow builds the box when it fires, and dismissMy ends either
 * stage. The static calls share one instance, in which zhezhao is the cover and zhong the box.
 */
#include "app/tipsMsg.h"

#include "platform/foundation/application.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/window.h"

namespace {

constexpr double kBoxWidth = 120;
constexpr double kBoxHeight = 88;

}  // namespace

tipsMsg& tipsMsg::sharedManager() {
  static tipsMsg instance;
  return instance;
}

void tipsMsg::show(const std::string& text, bool networkIndicator, double delay) {
  sharedManager().showMy(text, networkIndicator, delay);
}

void tipsMsg::dismiss() { sharedManager().dismissMy(); }

void tipsMsg::showMy(const std::string& text, bool networkIndicator, double delay) {
  platform::Application::shared().set_network_activity_indicator_visible(networkIndicator);
  // A cover left by an unpaired show would block every touch for good: take it down first, and
  // drop the box the earlier show still had pending.
  if (zhezhao) zhezhao->remove_from_superview();
  // Needed because closeYes is cleared below: an old timer would then pass the check in sleepShow
  // and show the earlier text too soon.
  platform::RunLoop::main().cancel(pending_box_);
  tipsLabel.reset();
  zhezhao.reset();
  closeYes = false;
  zhezhao = ui::make<ui::View>(ui::main_screen_bounds());
  ui::key_window().add_subview(zhezhao);
  pending_box_ = platform::RunLoop::main().perform_after(delay, [this, text] { sleepShow(text); });
}

void tipsMsg::sleepShow(const std::string& text) {
  pending_box_ = 0;
  // dismissMy leaves the timer running, so a box that falls due after the dismissal is dropped
  // here.
  if (closeYes || !zhezhao) return;
  const ui::Rect screen = ui::main_screen_bounds();
  // Centred across, with its middle 30 points above the screen's: on a 320 by 480 screen x is 100
  // and y is 240 - 30 - 44 = 166.
  zhong = ui::make<ui::View>(ui::Rect{(screen.width - kBoxWidth) / 2, screen.height / 2 - 30 - kBoxHeight / 2,
                                      kBoxWidth, kBoxHeight});
  zhong->background = ui::Color::black(0.8);
  zhong->corner_radius = 10;
  zhong->clips_to_bounds = true;
  auto spinner = ui::make<ui::ActivityIndicator>(ui::ActivityIndicator::Style::WhiteLarge);
  spinner->frame = {(kBoxWidth - 37) / 2, 16, 37, 37};
  spinner->hides_when_stopped = true;
  spinner->start_animating();
  zhong->add_subview(spinner);
  tipsLabel = ui::make<ui::Label>(ui::Rect{0, kBoxHeight - 36, kBoxWidth, 30});
  tipsLabel->text = text;
  tipsLabel->text_color = ui::Color::white();
  tipsLabel->bold = true;
  tipsLabel->font_size = 14;
  tipsLabel->alignment = ui::TextAlignment::Center;
  zhong->add_subview(tipsLabel);
  zhezhao->add_subview(zhong);
}

void tipsMsg::dismissMy() {
  closeYes = true;
  platform::Application::shared().set_network_activity_indicator_visible(false);
  if (zhezhao) zhezhao->remove_from_superview();
  // The label exists only once the box was built; without it the wait ended before the delay and
  // there is nothing to animate.
  if (!tipsLabel) return;
  std::shared_ptr<ui::View> box = zhong;
  std::shared_ptr<ui::View> cover = zhezhao;
  ui::animate(
      0.15,
      [box] {
        box->scale = 0.8;
        box->alpha = 0;
      },
      [this, box, cover](bool) {
        box->remove_from_superview();
        cover->remove_from_superview();
        // A new show may have put up its own cover during the 0.15 s; clearing that one would
        // leave the next dismiss unable to remove it.
        if (zhezhao == cover) zhezhao.reset();
      });
  // Cleared at once, not after the animation, so a second dismiss does not start another one.
  tipsLabel.reset();
}
