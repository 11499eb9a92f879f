#pragma once
// The look of the settings lists of the account screens: a grouped table without separators on
// a clear background, and rows with an icon, a bold grey label and, from iOS 7 on, the separator
// picture "xian" along their bottom.
#include <memory>
#include <string>

#include "platform/uikit/table_view.h"

namespace settingsTable {

// The list's frame in the view: 300 points wide at 10 from the left from iOS 7 on, the full 320
// before; as high as the view less 20 points.
ui::Rect frameIn(const ui::View& view);
// The grouped table with the screen as its data source and delegate, added to the view.
std::shared_ptr<ui::TableView> addTable(ui::View& view, ui::Rect frame, ui::TableViewDataSource& source,
                                        ui::TableViewDelegate& delegate);
// A new row cell showing `text` after the icon.
std::shared_ptr<ui::TableViewCell> makeCell(const std::string& text, const std::string& icon);

}  // namespace settingsTable
