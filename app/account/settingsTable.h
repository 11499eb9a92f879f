#pragma once
// The look of the settings lists of the account screens: a grouped table without separators on
// a clear background, and rows with an icon, a bold grey label and, from iOS 7 on, the separator
// picture "xian" along their bottom.
#include <memory>
#include <string>

#include "platform/uikit/table_view.h"

namespace settingsTable {

// The recharge lists' rows and the screen under them.
constexpr double kRowHeight = 44;
inline ui::Color screenBackground() { return ui::Color::rgb(246, 246, 246); }

// The list's frame in the view: 300 points wide at 10 from the left from iOS 7 on, the full 320
// before; as high as the view less 20 points.
ui::Rect frameIn(const ui::View& view);
// The grouped table with the screen as its data source and delegate, added to the view.
std::shared_ptr<ui::TableView> addTable(ui::View& view, ui::Rect frame, ui::TableViewDataSource& source,
                                        ui::TableViewDelegate& delegate);
// A new row cell showing `text` after the icon.
std::shared_ptr<ui::TableViewCell> makeCell(const std::string& text, const std::string& icon);
// A row that opens another screen, as the recharge lists and the reduced "更多" tabs have them: a
// cell of makeCell with a disclosure arrow, white from iOS 7 on and clear before.
std::shared_ptr<ui::TableViewCell> makeDisclosureCell(const std::string& text, const std::string& icon);

}  // namespace settingsTable
