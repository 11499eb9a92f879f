#include "app/account/RecordListVC.h"

#include "app/account/record_dates.h"
#include "app/account/record_list.h"
#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

namespace {

constexpr int64_t kListDays = 30;

// The look of the account lists: grey-brown bold text, and from iOS 7 on the separator picture.
const ui::Color kCellTextColor = ui::Color::rgb(85, 85, 85);
constexpr double kCellFontSize = 13;

}  // namespace

RecordListCell::RecordListCell(std::string reuse_identifier)
    : ui::TableViewCell(ui::CellStyle::Default, std::move(reuse_identifier)) {
  if (!screenLook::iOS7OrLater()) return;
  auto separator = ui::make<ui::ImageView>(ui::Rect{0, 43, 320, 2});
  separator->image = ui::Image::named("xian");
  content_view->add_subview(separator);
}

std::shared_ptr<ui::Label> RecordListCell::addColumn(double x, double width) {
  auto label = ui::make<ui::Label>(ui::Rect{x, 2, width, 40});
  label->font_size = kCellFontSize;
  label->bold = true;
  label->text_color = kCellTextColor;
  label->number_of_lines = 2;
  content_view->add_subview(label);
  return label;
}

void RecordListVC::view_did_load() {
  keyNav::view_did_load();
  const ui::Rect bounds = view().frame;
  auto header = ui::make<ui::Label>(ui::Rect{0, 0, bounds.width, 20});
  header->background = ui::Color::rgb(255, 255, 0);
  header->font_size = 12;
  header->text = kind_.header;
  view().add_subview(header);

  const double height = bounds.height - 88 - 20 - (screenLook::iOS7OrLater() ? 20 : 0);
  tableView = ui::make<ui::TableView>(ui::Rect{bounds.x, bounds.y + 20, bounds.width, height});
  tableView->allows_selection = false;
  tableView->separators = false;
  tableView->background = ui::Color::clear();
  tableView->data_source = this;
  tableView->delegate = this;
  auto footer = ui::make<ui::Label>(ui::Rect{0, 0, tableView->frame.width, 60});
  footer->number_of_lines = 2;
  footer->font_size = 12;
  footer->text_color = ui::Color{0.5, 0.5, 0.5, 1};
  footer->text = "\n 温馨提示：只能查询30天内的记录。";
  tableView->set_footer_view(footer);
  view().add_subview(tableView);

  auto self = std::static_pointer_cast<RecordListVC>(shared_from_this());
  platform::RunLoop::main().perform_after(0.3, [self] { self->loadUI(); });
  setNavTitle(kind_.title);
}

// From the calendar day 30 days back to tomorrow's date.
void RecordListVC::loadUI() {
  const int64_t now = platform::clock_wall_seconds();
  configAPI api;
  const std::string text = api.requestSenderWithURL(
      api.*kind_.endpoint, {"action", "zhanghao", "qishi", "jiezhi"},
      {kind_.action, gUserName, record_dates::requestDay(now - kListDays * record_dates::kDaySeconds),
       record_dates::requestDay(now + record_dates::kDaySeconds)},
      1);
  auto self = std::static_pointer_cast<RecordListVC>(shared_from_this());
  serverRequest::send(
      text, [self](const ServerReply& reply) { self->replied(reply); }, serverRequest::showNoConnectionAlert);
}

void RecordListVC::replied(const ServerReply& reply) {
  if (!reply.ok() || ui::utf16_length(reply.replystr()) < 2) return;
  RecordList list = cutRecordList(kind_.cut_from_replystr ? reply.replystr() : reply.text, kind_.line_breaks_to_spaces);
  if (list.outcome == RecordListOutcome::NoList) {
    if (ui::NavigationController* nav = navigation_controller()) nav->pop_to_root(true);
    return;
  }
  if (list.outcome != RecordListOutcome::Rows) return;
  tabledata = std::move(list.rows);
  tableView->reload_data();
}
