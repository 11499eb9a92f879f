#include "app/AppDelegate.h"

#include "app/AppDelegateOpenURL.h"
#include "app/account_values.h"
#include "app/bridge/SipEngineManager.h"
#include "app/mainViewController.h"
#include "app/versionNumber.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/alert_view.h"

namespace {

constexpr double kLowestSystemVersion = 5.0;
// How long the reason stays up before the process ends.
constexpr double kExitAlertSeconds = 3.0;

}  // namespace

bool AppDelegate::application_didFinishLaunchingWithOptions() {
  gSystemVersion = versionNumber(platform::device_current().system_version);
  if (gSystemVersion < kLowestSystemVersion) {
    ui::AlertView::make("提示", "本软件需要IOS 5.0以上系统，您的手机版本太低！", nullptr, "退出软件")->show();
    platform::RunLoop::main().run_for(kExitAlertSeconds);
    exitProcess_(0);
    return true;
  }
  gAppVersion = platform::bundle_main().version;

  AppDelegateOpenURL::install();
  LoginVC::screens.mainViewController = [] { return std::make_shared<mainViewController>(); };
  window = &ui::key_window();
  window->frame = ui::main_screen_bounds();
  window->background = ui::Color::white();
  loginVC = std::make_shared<LoginVC>();
  // The login screen loads here, so the server mode and the account values are set before the
  // engine starts.
  window->set_root_view_controller(loginVC);

  SipEngineManager::instance().Init();
  SipEngineManager::instance().LoadConfig();
  return true;
}
