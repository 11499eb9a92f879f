#pragma once
// A table of sections and rows filled by its data source; reload_data() asks it again and keeps
// the cells as subviews, so tests read the rows as they are shown and tap them. Its content lies
// top to bottom: the table's header view, each section's header and rows, the footer view.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/view.h"

namespace ui {

struct IndexPath {
  int section = 0;
  int row = 0;
  bool operator==(const IndexPath&) const = default;
};

enum class CellStyle { Default, Subtitle, Value1 };
enum class CellAccessory { None, DisclosureIndicator, Checkmark };

class TableViewCell : public View {
 public:
  explicit TableViewCell(CellStyle style = CellStyle::Default, std::string reuse_identifier = "");
  std::string kind() const override { return "TableViewCell"; }
  CellStyle style;
  std::string reuse_identifier;
  CellAccessory accessory = CellAccessory::None;
  bool selected = false;
  std::shared_ptr<Label> text_label;
  std::shared_ptr<Label> detail_label;
  std::shared_ptr<ImageView> image_view;
  std::shared_ptr<View> content_view;
  // Places the content view beside the accessory and the standard image and labels in it by the
  // style, as the platform does whenever the table lays its rows out.
  void lay_out_standard_views();
};

class TableView;

enum class EditingStyle { None, Delete, Insert };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int number_of_sections(TableView&) { return 1; }
  virtual int number_of_rows(TableView&, int section) = 0;
  virtual std::shared_ptr<TableViewCell> cell_for_row(TableView&, IndexPath) = 0;
  virtual std::string title_for_header(TableView&, int /*section*/) { return {}; }
  virtual std::vector<std::string> section_index_titles(TableView&) { return {}; }
  virtual void commit_editing(TableView&, EditingStyle, IndexPath) {}
};

class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  virtual double height_for_row(TableView&, IndexPath) { return 44; }
  // A section's header drawn by the screen in place of its title, and the header's height;
  // a negative height is the platform's own: 22 points when there is a title or a view, else 0.
  virtual std::shared_ptr<View> view_for_header(TableView&, int /*section*/) { return nullptr; }
  virtual double height_for_header(TableView&, int /*section*/) { return -1; }
  virtual void did_select_row(TableView&, IndexPath) {}
  // A scroll by the user has come to rest.
  virtual void did_end_decelerating(TableView&) {}
};

// A section's header as the last reload found it, in the table's content coordinates.
struct TableSectionHeader {
  std::string title;
  std::shared_ptr<View> view;  // also a subview of the table
  double y = 0;
  double height = 0;
};

class TableView : public View {
 public:
  enum class Style { Plain, Grouped };
  explicit TableView(Rect frame = {}, Style style = Style::Plain) : View(frame), style(style) {}
  std::string kind() const override { return "TableView"; }

  Style style;
  bool separators = true;
  bool allows_selection = true;
  TableViewDataSource* data_source = nullptr;  // not owned
  TableViewDelegate* delegate = nullptr;       // not owned

  // Views above the first section and below the last; setting one lays the content out again.
  void set_header_view(std::shared_ptr<View> view);
  void set_footer_view(std::shared_ptr<View> view);
  const std::shared_ptr<View>& header_view() const { return header_view_; }
  const std::shared_ptr<View>& footer_view() const { return footer_view_; }

  void reload_data();
  int reload_count() const { return reloads_; }
  const std::vector<TableSectionHeader>& section_headers() const { return headers_; }
  // The titles of the index along the right edge, as the data source gave them.
  const std::vector<std::string>& index_titles() const { return index_titles_; }
  double content_height() const { return content_height_; }
  int number_of_sections() const { return static_cast<int>(cells_.size()); }
  int number_of_rows(int section) const;
  // The cell shown at the index after the last reload; none when out of range.
  std::shared_ptr<TableViewCell> cell_at(IndexPath index) const;
  // A cell the data source made earlier with that identifier, to be filled again.
  std::shared_ptr<TableViewCell> dequeue_reusable_cell(const std::string& identifier);

  // The user taps a row: it is selected and the delegate told.
  bool select_row(IndexPath index);
  void deselect_row(IndexPath index, bool animated);
  // The user swipes a row and taps delete.
  void swipe_delete(IndexPath index);
  // Removes one row's cell without asking the data source (the platform's row deletion).
  void delete_row(IndexPath index);
  void scroll_to_top();
  bool scrolled_to_top() const { return scrolled_to_top_; }
  // The user flicks the list (to a content offset, when known); the delegate hears when it stops.
  void user_scrolls();
  void user_scrolls_to(double offset_y);

 private:
  void replace_view(std::shared_ptr<View>& slot, std::shared_ptr<View> view);
  // Places the header view, the section headers, the rows and the footer view one below the other.
  void lay_out_content();
  std::shared_ptr<View> header_view_, footer_view_;
  std::vector<TableSectionHeader> headers_;
  std::vector<std::string> index_titles_;
  double content_height_ = 0;
  std::vector<std::vector<std::shared_ptr<TableViewCell>>> cells_;
  std::vector<std::shared_ptr<TableViewCell>> reusable_;
  int reloads_ = 0;
  bool scrolled_to_top_ = false;
};

}  // namespace ui
