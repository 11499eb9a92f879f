/*
 * Rebuilds rows and section headers from the data source and stacks them by a running y.
 * reload_data() pools the old cells, asks for titles, counts, headers and cells in order, then
 * lays everything out; the later calls work on the stored cells without asking for them again. Row
 * and header heights are set by a reload, while positions and widths come from lay_out_content(),
 * so whatever changes the stack must end there.
 */
#include "platform/uikit/table_view.h"

#include <algorithm>

namespace ui {

// The image and labels sit in the content view, which covers the whole row until layout narrows it
// for an accessory.
TableViewCell::TableViewCell(CellStyle s, std::string reuse) : View(Rect{0, 0, 320, 44}), style(s), reuse_identifier(std::move(reuse)) {
  content_view = make<View>(frame);
  text_label = make<Label>();
  detail_label = make<Label>();
  image_view = make<ImageView>();
  add_subview(content_view);
  content_view->add_subview(image_view);
  content_view->add_subview(text_label);
  content_view->add_subview(detail_label);
  detail_label->text_color = Color::rgb(128, 128, 128);
  if (style == CellStyle::Subtitle) detail_label->font_size = 12;
  if (style == CellStyle::Value1) detail_label->alignment = TextAlignment::Right;
}

void TableViewCell::lay_out_standard_views() {
  constexpr double kMargin = 15;
  constexpr double kAccessoryWidth = 33;
  // An accessory takes its 33 points from the content: a 320-point row leaves 287.
  const double width = frame.width - (accessory == CellAccessory::None ? 0 : kAccessoryWidth);
  const double height = frame.height;
  content_view->frame = {0, 0, width, height};
  double x = kMargin;
  if (!image_view->image.empty()) {
    // Named images carry no size in the model: a square that fits the row stands for one.
    const double side = std::min(30.0, height - 14);
    // In a 44-point row the side is 30 and the top 7; the text then starts at x 60 instead of 15.
    image_view->frame = {kMargin, (height - side) / 2, side, side};
    x += side + kMargin;
  }
  // With an image and no accessory, 320 - 60 - 15 leaves 245 points. The lower bound keeps a very
  // narrow row from getting a negative width.
  const double text_width = std::max(0.0, width - x - kMargin);
  switch (style) {
    case CellStyle::Default:
      text_label->frame = {x, 0, text_width, height};
      detail_label->frame = {};
      break;
    case CellStyle::Subtitle:
      // The two lines leave a tenth of the height free at top and bottom: in a 44-point row the
      // title spans 4.4 to 24.2 and the detail 24.2 to 39.6.
      text_label->frame = {x, height * 0.1, text_width, height * 0.45};
      detail_label->frame = {x, height * 0.55, text_width, height * 0.35};
      break;
    case CellStyle::Value1:
      text_label->frame = {x, 0, text_width / 2, height};
      detail_label->frame = {x + text_width / 2, 0, text_width / 2, height};
      break;
  }
}

namespace {

constexpr double kAutomaticHeaderHeight = 22;

}  // namespace

// Serves both the header and the footer slot. A null view empties the slot, and the layout that
// follows closes the gap.
void TableView::replace_view(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
  if (slot) slot->remove_from_superview();
  slot = std::move(view);
  if (slot) add_subview(slot);
  lay_out_content();
}

void TableView::set_header_view(std::shared_ptr<View> view) { replace_view(header_view_, std::move(view)); }
void TableView::set_footer_view(std::shared_ptr<View> view) { replace_view(footer_view_, std::move(view)); }

// The old cells must be in the pool before the data source is asked for rows, because
// cell_for_row() may call dequeue_reusable_cell(). Without a data source the table ends up with no
// sections.
void TableView::reload_data() {
  ++reloads_;
  for (auto& section : cells_)
    for (auto& cell : section) {
      cell->remove_from_superview();
      // A cell without an identifier is not kept for reuse.
      if (!cell->reuse_identifier.empty()) reusable_.push_back(cell);
    }
  for (auto& header : headers_)
    if (header.view) header.view->remove_from_superview();
  cells_.clear();
  headers_.clear();
  index_titles_.clear();
  if (data_source) {
    index_titles_ = data_source->section_index_titles(*this);
    const int sections = data_source->number_of_sections(*this);
    for (int s = 0; s < sections; ++s) {
      // The height starts at -1 so that a table without a delegate also gets the automatic height
      // below.
      TableSectionHeader header{data_source->title_for_header(*this, s), nullptr, 0, -1};
      if (delegate) {
        header.view = delegate->view_for_header(*this, s);
        header.height = delegate->height_for_header(*this, s);
      }
      // Only a negative height is replaced; a delegate's 0 stays 0 even when there is a title.
      if (header.height < 0) header.height = header.title.empty() && !header.view ? 0 : kAutomaticHeaderHeight;
      if (header.view) add_subview(header.view);
      headers_.push_back(std::move(header));
      cells_.emplace_back();
      const int rows = data_source->number_of_rows(*this, s);
      for (int r = 0; r < rows; ++r) {
        auto cell = data_source->cell_for_row(*this, {s, r});
        // A blank cell stands in for a null one, so each reported row has an entry and row numbers
        // stay in step with the data source.
        if (!cell) cell = make<TableViewCell>();
        // Only the height matters at this point; the layout reads it back and sets position and
        // width.
        cell->frame.height = delegate ? delegate->height_for_row(*this, {s, r}) : 44;
        add_subview(cell);
        cells_.back().push_back(cell);
      }
    }
  }
  // The pool lasts for one reload: cells that were not dequeued are dropped, and dequeuing
  // afterwards finds nothing.
  reusable_.clear();
  lay_out_content();
}

// Heights are read from the views' present frames and written back unchanged, so this can be
// repeated at will. A 22-point section header with two 44-point rows puts the rows at 22 and 66
// and gives a content height of 110.
void TableView::lay_out_content() {
  double y = 0;
  auto place = [&](View& view, double height) {
    view.frame = {0, y, frame.width, height};
    y += height;
  };
  if (header_view_) place(*header_view_, header_view_->frame.height);
  for (size_t s = 0; s < cells_.size(); ++s) {
    // reload_data() adds one header and one row list for each section, so the same index fits
    // both.
    TableSectionHeader& header = headers_[s];
    header.y = y;
    if (header.view)
      place(*header.view, header.height);
    else
      y += header.height;
    for (auto& cell : cells_[s]) {
      place(*cell, cell->frame.height);
      cell->lay_out_standard_views();
    }
  }
  if (footer_view_) place(*footer_view_, footer_view_->frame.height);
  content_height_ = y;
}

int TableView::number_of_rows(int section) const {
  if (section < 0 || section >= number_of_sections()) return 0;
  return static_cast<int>(cells_[static_cast<size_t>(section)].size());
}

std::shared_ptr<TableViewCell> TableView::cell_at(IndexPath index) const {
  if (index.row < 0 || index.row >= number_of_rows(index.section)) return nullptr;
  return cells_[static_cast<size_t>(index.section)][static_cast<size_t>(index.row)];
}

// The cell leaves the pool as it is handed out, so one cell cannot serve two rows of the same
// reload.
std::shared_ptr<TableViewCell> TableView::dequeue_reusable_cell(const std::string& identifier) {
  for (auto it = reusable_.begin(); it != reusable_.end(); ++it)
    if ((*it)->reuse_identifier == identifier) {
      auto cell = *it;
      reusable_.erase(it);
      return cell;
    }
  return nullptr;
}

bool TableView::select_row(IndexPath index) {
  auto cell = cell_at(index);
  if (!cell || !allows_selection) return false;
  // The flag is set before the delegate is told, so did_select_row() can clear it through
  // deselect_row().
  cell->selected = true;
  if (delegate) delegate->did_select_row(*this, index);
  return true;
}

void TableView::deselect_row(IndexPath index, bool) {
  if (auto cell = cell_at(index)) cell->selected = false;
}

// Only passes the request on: the row stays until the data source calls delete_row() or reloads
// the table.
void TableView::swipe_delete(IndexPath index) {
  if (data_source && cell_at(index)) data_source->commit_editing(*this, EditingStyle::Delete, index);
}

void TableView::scroll_to_top() {
  // The flag set with this stays true until the next scroll by the user.
  content_offset = {};
  scrolled_to_top_ = true;
}

void TableView::user_scrolls() {
  scrolled_to_top_ = false;
  if (delegate) delegate->did_end_decelerating(*this);
}

void TableView::user_scrolls_to(double offset_y) {
  content_offset.y = offset_y;
  user_scrolls();
}

// Later rows of the section move up by one index. The data source must drop its own row too, or
// the next reload brings it back.
void TableView::delete_row(IndexPath index) {
  auto cell = cell_at(index);
  if (!cell) return;
  cell->remove_from_superview();
  auto& section = cells_[static_cast<size_t>(index.section)];
  section.erase(section.begin() + index.row);
  lay_out_content();
}

}  // namespace ui
