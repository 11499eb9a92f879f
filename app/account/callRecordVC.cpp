#include "app/account/callRecordVC.h"

#include "app/HandleSQLite.h"
#include "app/account/record_list.h"
#include "app/configAPI.h"

namespace {

std::string spaces_to_line_breaks(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '\n';
  return text;
}

}  // namespace

recordCell::recordCell() : RecordListCell("recordCellIdentifier") {
  label1 = addColumn(5, 105);
  label2 = addColumn(112, 95);
  label3 = addColumn(210, 50);
  label4 = addColumn(262, 55);
}

// The list is cut from "replystr"; a line break inside a value would not read as JSON.
callRecordVC::callRecordVC()
    : RecordListVC({.title = "最近通话记录",
                    .header = "\u3000被叫号码\u3000\u3000\u3000\u3000\u3000起始时间\u3000\u3000\u3000\u3000时长"
                              "\u3000\u3000\u3000\u3000扣费",
                    .action = "getcalllist",
                    .endpoint = &configAPI::api_GetCallList,
                    .cut_from_replystr = true,
                    .line_breaks_to_spaces = true}) {}

// 80001 is the service line and 80002 the voice test, which the "更多" tab dials.
std::string callRecordVC::FindPhoneEvent(const std::string& number) {
  if (number.ends_with("80001") || number.ends_with("80002")) return "官方语音测试";
  return HandleSQLite().nameByNumberQuery(number).value_or("");
}

// A row that is not a record shows empty labels, whatever the cell showed before.
std::shared_ptr<ui::TableViewCell> callRecordVC::cell_for_row(ui::TableView& table, ui::IndexPath index) {
  auto cell = reusableCell<recordCell>(table, "recordCellIdentifier");
  const nlohmann::json& call = tabledata.at(static_cast<size_t>(index.row));
  const std::string number = recordText(call, "beijiao");
  const std::string name = call.is_object() ? FindPhoneEvent(number) : "";
  cell->label1->text = name.empty() ? number : name + "\n" + number;
  cell->label2->text = spaces_to_line_breaks(recordText(call, "riqishijian"));
  cell->label3->text = recordText(call, "shichang");
  cell->label4->text = call.is_object() ? recordText(call, "koufei") + "元" : "";
  return cell;
}
