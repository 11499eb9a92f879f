/*
 * Builds rows from the data source and answers taps, swipes and scrolls on them. reload_data()
 * fills cells_, indexed by section and then row, and row lookups go through cell_at(), so they
 * reflect the last reload less the rows taken out by delete_row(). Old cells are offered for reuse
 * only while a reload runs.
 */
#include "platform/uikit/table_view.h"

namespace ui {

TableViewCell::TableViewCell(CellStyle s, std::string reuse) : View(Rect{0, 0, 320, 44}), style(s), reuse_identifier(std::move(reuse)) {
  content_view = make<View>(frame);
  text_label = make<Label>();
  detail_label = make<Label>();
  image_view = make<ImageView>();
  add_subview(content_view);
  content_view->add_subview(image_view);
  content_view->add_subview(text_label);
  content_view->add_subview(detail_label);
}

void TableView::reload_data() {
  ++reloads_;
  for (auto& section : cells_)
    for (auto& cell : section) {
      cell->remove_from_superview();
      if (!cell->reuse_identifier.empty()) reusable_.push_back(cell);
    }
  cells_.clear();
  if (!data_source) return;
  const int sections = data_source->number_of_sections(*this);
  double y = 0;
  for (int s = 0; s < sections; ++s) {
    cells_.emplace_back();
    const int rows = data_source->number_of_rows(*this, s);
    for (int r = 0; r < rows; ++r) {
      auto cell = data_source->cell_for_row(*this, {s, r});
      if (!cell) cell = make<TableViewCell>();
      // Rows of all sections stack in one column: heights of 44, 60 and 44 give y values of 0, 44
      // and 104.
      cell->frame.y = y;
      cell->frame.width = frame.width;
      cell->frame.height = delegate ? delegate->height_for_row(*this, {s, r}) : 44;
      y += cell->frame.height;
      add_subview(cell);
      cells_.back().push_back(cell);
    }
  }
  // Cells not taken up again are let go, so a dequeue outside a reload returns null.
  reusable_.clear();
}

int TableView::number_of_rows(int section) const {
  if (section < 0 || section >= number_of_sections()) return 0;
  return static_cast<int>(cells_[static_cast<size_t>(section)].size());
}

std::shared_ptr<TableViewCell> TableView::cell_at(IndexPath index) const {
  if (index.row < 0 || index.row >= number_of_rows(index.section)) return nullptr;
  return cells_[static_cast<size_t>(index.section)][static_cast<size_t>(index.row)];
}

// Takes the first match out of the pool, so one cell cannot serve two rows. The cell comes back
// unchanged, and the data source has to set whatever the new row shows.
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
  // Marked before the delegate is told, so a delegate that deselects the row at once has the last
  // word.
  cell->selected = true;
  if (delegate) delegate->did_select_row(*this, index);
  return true;
}

void TableView::deselect_row(IndexPath index, bool) {
  if (auto cell = cell_at(index)) cell->selected = false;
}

void TableView::swipe_delete(IndexPath index) {
  if (data_source && cell_at(index)) data_source->commit_editing(*this, EditingStyle::Delete, index);
}

void TableView::user_scrolls() {
  scrolled_to_top_ = false;
  if (delegate) delegate->did_end_decelerating(*this);
}

void TableView::delete_row(IndexPath index) {
  auto cell = cell_at(index);
  if (!cell) return;
  cell->remove_from_superview();
  auto& section = cells_[static_cast<size_t>(index.section)];
  // Later rows of the section move up one index: once row 1 is gone, the former row 2 answers to
  // 1.
  section.erase(section.begin() + index.row);
}

}  // namespace ui
