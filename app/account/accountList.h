#pragma once
// The look the lists of the account screens share: on a light grey screen, a grouped table
// without separators on a clear background, 300 points wide at 10 from the left from iOS 7 on
// (the full 320 before) and as high as the view less 20 points; rows of a bold grey label after
// an icon, with a disclosure arrow, white from iOS 7 on (clear before) and then also the
// separator picture "xian" along their bottom.
#include <memory>
#include <string>

#include "platform/uikit/table_view.h"

namespace accountList {

constexpr double kRowHeight = 44;

// Gives the view the list's background and adds the table, with the screen as its data source
// and delegate.
std::shared_ptr<ui::TableView> addTable(ui::View& view, ui::TableViewDataSource& source, ui::TableViewDelegate& delegate);
// A new row showing the text after the icon.
std::shared_ptr<ui::TableViewCell> makeCell(const std::string& text, const std::string& icon);

}  // namespace accountList
