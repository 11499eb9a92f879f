#include "app/account/webVC.h"

#include <string_view>

#include "app/account_values.h"
#include "app/screenLook.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"

namespace {

// What an address cannot hold as it stands is escaped as UTF-8 bytes: controls, blanks, text
// beyond ASCII and the few marks URLs exclude; the marks that give it its structure stay.
bool kept_in_address(unsigned char byte) {
  return byte > 0x20 && byte < 0x7f &&
         std::string_view("\"%<>[\\]^`{|}").find(static_cast<char>(byte)) == std::string_view::npos;
}

}  // namespace

void webVC::view_did_load() {
  keyNav::view_did_load();
  const double height = ui::main_screen_bounds().height - 44 - (screenLook::iOS7OrLater() ? 20 : 0);
  web = ui::make<ui::WebView>(ui::Rect{0, 0, view().frame.width, height});
  view().add_subview(web);
  auto self = std::static_pointer_cast<webVC>(shared_from_this());
  platform::RunLoop::main().perform_after(0.3, [self] { self->loadUI(); });
}

// The base address is the current server mode's: the normal or the test server.
void webVC::loadUI() {
  web->background = ui::Color::clear();
  web->scales_pages_to_fit = true;
  web->load_request(platform::percent_encoded(gBaseURL + urlStr, kept_in_address));
}
