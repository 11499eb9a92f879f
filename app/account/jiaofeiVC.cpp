#include "app/account/jiaofeiVC.h"

#include "app/account/record_list.h"
#include "app/configAPI.h"

jiaofeiCell::jiaofeiCell() : RecordListCell("jiaofeiIdentifier") {
  label1 = addColumn(5, 115);
  label2 = addColumn(130, 90);
  label3 = addColumn(225, 90);
}

// The list is cut from the whole reply text, as the service writes it there.
jiaofeiVC::jiaofeiVC()
    : RecordListVC({.title = "最近缴费记录",
                    .header = "\u3000号码\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000 金额"
                              "\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000渠道",
                    .action = "getrechargelist",
                    .endpoint = &configAPI::api_GetRechargeList,
                    .cut_from_replystr = false,
                    .line_breaks_to_spaces = false}) {}

// A row that is not a record shows empty labels, whatever the cell showed before.
std::shared_ptr<ui::TableViewCell> jiaofeiVC::cell_for_row(ui::TableView& table, ui::IndexPath index) {
  auto cell = reusableCell<jiaofeiCell>(table, "jiaofeiIdentifier");
  const nlohmann::json& payment = tabledata.at(static_cast<size_t>(index.row));
  const bool is_record = payment.is_object();
  cell->label1->text = is_record ? recordText(payment, "riqi") + "\n" + recordText(payment, "shijian") : "";
  cell->label2->text = is_record ? recordText(payment, "jinE") + "元" : "";
  cell->label3->text = recordText(payment, "qudao");
  return cell;
}
