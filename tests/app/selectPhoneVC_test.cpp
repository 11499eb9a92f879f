// The contacts tab and its search used as a person would, on the stepped clock, over real SQLite
// files and address-book files, calling through the dial screen against the account-server
// simulator on 127.0.0.1.
#include "app/selectPhoneVC.h"

#include <set>

#include <gtest/gtest.h>

#include "app/SearchVC2.h"
#include "app/recentCalls.h"
#include "app/tipsMsg.h"
#include "dial_fixture.h"
#include "platform/uikit/animation.h"

namespace {

using app_test::kNumber;
using app_test::kPassword;
using nlohmann::json;

std::string card(const std::string& last, const std::string& first, const std::vector<std::string>& phones) {
  std::string text = "BEGIN:VCARD\nVERSION:3.0\nN:" + last + ";" + first + ";;;\n";
  for (const auto& phone : phones) text += "TEL:" + phone + "\n";
  return text + "END:VCARD\n";
}

class ContactsTabTest : public app_test::DialFixture {
 protected:
  // The app's tab shell with the contacts tab shown: a call switches to the dial tab through it.
  void open_contacts() {
    open_shell();
    tabs->set_selected_index(1);
  }
  // The listed names, section by section.
  std::vector<std::vector<std::string>> listed() const {
    std::vector<std::vector<std::string>> out;
    const ui::TableView& table = *contacts->tableView;
    for (int s = 0; s < table.number_of_sections(); ++s) {
      out.emplace_back();
      for (int r = 0; r < table.number_of_rows(s); ++r) out.back().push_back(table.cell_at({s, r})->text_label->text);
    }
    return out;
  }
  std::vector<std::string> section_headers() const {
    std::vector<std::string> out;
    for (const auto& header : contacts->tableView->section_headers())
      out.push_back(std::static_pointer_cast<ui::Label>(header.view)->text);
    return out;
  }
  SearchVC2* open_search() {
    EXPECT_TRUE(ui::tap(*contacts->searchField));
    return dynamic_cast<SearchVC2*>(contacts->navigation_controller()->top());
  }
  std::vector<std::string> results(SearchVC2& search) const {
    std::vector<std::string> out;
    for (int r = 0; r < search.tableView->number_of_rows(0); ++r)
      out.push_back(search.tableView->cell_at({0, r})->text_label->text);
    return out;
  }
};

TEST_F(ContactsTabTest, AnEmptyTableGivesNoSectionAndNoAlert) {
  open_contacts();
  EXPECT_EQ(contacts->tableView->number_of_sections(), 0);
  EXPECT_TRUE(contacts->tongxun.empty());
  EXPECT_TRUE(shown_alerts().empty());
  EXPECT_EQ(selectPhoneVC::shareVC(), contacts);
}

TEST_F(ContactsTabTest, SectionsByTheInitialOfEachContactWithTheIndex) {
  import_contacts(card("张", "三", {"13700000001"}) + card("Smith", "John", {"13700000002"}) +
                  card("李", "四", {"139-1234-5678", "020 1234 5678"}) + card("", "", {"10086"}) +
                  card("😀", "Bob", {"13700000003"}));
  open_contacts();
  EXPECT_EQ(contacts->titleForSectionArray, (std::vector<std::string>{"#", "L", "S", "Z", "😀"}))
      << "a character beyond the Basic Multilingual Plane heads its section whole";
  EXPECT_EQ(contacts->tableView->index_titles(), contacts->titleForSectionArray);
  EXPECT_EQ(section_headers(), (std::vector<std::string>{" #", " L", " S", " Z", " 😀"}));
  EXPECT_EQ(listed(), (std::vector<std::vector<std::string>>{
                          {"10086"}, {"李四", "李四"}, {"SmithJohn"}, {"张三"}, {"😀Bob"}}));
  EXPECT_EQ(contacts->tableView->cell_at({1, 1})->detail_label->text, "02012345678");
  EXPECT_EQ(contacts->tableView->reload_count(), 1);
  tabs->set_selected_index(0);
  tabs->set_selected_index(1);
  EXPECT_EQ(contacts->tableView->reload_count(), 1) << "a filled list is not read again on appearing";
}

// The refresh runs the import on the main thread behind the wait box, which shows after 0.11 s.
TEST_F(ContactsTabTest, RefreshImportsBehindTheWaitBoxAndListsTheTable) {
  open_contacts();
  write_book(card("李", "四", {"13912345678"}) + card("", "", {"10086"}));
  std::vector<std::string> box_texts;
  auto look = [&] { box_texts.push_back(tipsMsg::sharedManager().tipsLabel ? tipsMsg::sharedManager().tipsLabel->text : "-"); };
  platform::RunLoop::main().perform_after(0.1, look);
  platform::RunLoop::main().perform_after(0.2, look);
  ASSERT_TRUE(ui::tap(*contacts->reloadButton));
  EXPECT_EQ(box_texts, (std::vector<std::string>{"-", "加载通讯录…"}));
  EXPECT_EQ(tipsMsg::sharedManager().tipsLabel, nullptr) << "dismissed at the end";
  EXPECT_EQ(listed(), (std::vector<std::vector<std::string>>{{"10086"}, {"李四"}}))
      << "from the table, a short number too";
  EXPECT_TRUE(shown_alerts().empty());
}

TEST_F(ContactsTabTest, RefreshWithoutAccessEmptiesTheTableAndSaysSo) {
  import_contacts(card("李", "四", {"13912345678"}));
  open_contacts();
  ASSERT_EQ(contacts->tongxun.size(), 1u);
  platform::Settings::shared().set("addressbook.permission", "denied");
  ASSERT_TRUE(ui::tap(*contacts->reloadButton));
  EXPECT_TRUE(HandleSQLite().isKong());
  EXPECT_EQ(shown_alerts(), (std::vector<std::string>{"未授权/请在“设置-隐私-通讯录”授权，否则通讯录无法使用！/知道了,"}));
  EXPECT_TRUE(contacts->tongxun.empty());
  EXPECT_EQ(contacts->tableView->number_of_sections(), 1) << "the table is not reloaded: it shows what it showed";
}

// When the import gives no row (here the database cannot be opened), the list is read straight
// from the address book: numbers of more than 5 characters, pinyin in capitals, sorted by it.
TEST_F(ContactsTabTest, AnImportOfNothingListsTheAddressBookItself) {
  platform::Settings::shared().set("app.documentsPath", "/proc/kavoro-no-such-folder");
  write_book(card("张", "三", {"137-0000-0001"}) + card("Smith", "John", {"13700000002"}) +
             card("", "", {"10086", "13700000004"}) + card("李", "四", {"13912345678"}));
  open_contacts();
  EXPECT_TRUE(contacts->tongxun.empty());
  ASSERT_TRUE(ui::tap(*contacts->reloadButton));
  const std::vector<Contact> expected = {
      {{"phone", "13912345678"}, {"name", "李四"}, {"pinyin", "LI SI"}},
      {{"phone", "13700000002"}, {"name", "SmithJohn"}, {"pinyin", "SMITHJOHN"}},
      {{"phone", "13700000001"}, {"name", "张三"}, {"pinyin", "ZHANG SAN"}},
      {{"phone", "13700000004"}, {"name", "无名氏"}, {"pinyin", "ZZ"}},
  };
  EXPECT_EQ(contacts->tongxun, expected);
  EXPECT_EQ(contacts->titleForSectionArray, (std::vector<std::string>{"L", "S", "Z"}));
  EXPECT_EQ(listed(), (std::vector<std::vector<std::string>>{{"李四"}, {"SmithJohn"}, {"张三", "无名氏"}}));
  EXPECT_TRUE(shown_alerts().empty());

  platform::Settings::shared().set("addressbook.path", dir.path());  // a folder: no list of people
  ASSERT_TRUE(ui::tap(*contacts->reloadButton));
  EXPECT_EQ(shown_alerts(), (std::vector<std::string>{"提示/请在“设置-隐私-通讯录”授权，否则通讯录无法使用！/知道了,"}));
  EXPECT_TRUE(contacts->tongxun.empty());
}

TEST_F(ContactsTabTest, TappingAContactCallsItThroughTheDialScreenAndShowsTheDialTab) {
  import_contacts(card("李", "四", {"139 1234 5678"}) + card("", "", {"10086"}));
  open_contacts();
  struct Case {
    ui::IndexPath row;
    std::string tel, name;
  };
  ui::View& strip = *static_cast<mainViewController&>(*tabs).strip();
  auto strip_image = [&](size_t index) { return static_cast<ui::Button&>(*strip.subviews().at(index)).image().name; };
  ASSERT_TRUE(ui::tap(*strip.subviews().at(1)));  // to the contacts tab as a person goes there
  for (const Case& c : {Case{{1, 0}, "13912345678", "李四"}, Case{{0, 0}, "10086", "10086"}}) {
    tabs->set_selected_index(1);
    ASSERT_TRUE(contacts->tableView->select_row(c.row));
    EXPECT_FALSE(contacts->tableView->cell_at(c.row)->selected);
    EXPECT_EQ(tabs->selected_index(), 0);
    EXPECT_EQ(strip_image(0), "ye1d") << "as a tap on the strip's first button";
    EXPECT_EQ(strip_image(1), "ye2");
    const json newest = recentCalls::load(kNumber).at(0);
    EXPECT_EQ(newest["tel"], c.tel);
    EXPECT_EQ(newest["name"], c.name) << "a contact without a name is called with its number as its name";
  }
  ASSERT_TRUE(wait_for([&] { return new_requests().size() == 2; }));
  std::set<std::string> asked;  // the two requests may arrive in either order
  for (const auto& body : new_bodies()) asked.insert(body["duifang"].get<std::string>());
  EXPECT_EQ(asked, (std::set<std::string>{"13912345678", "10086"}));
}

TEST_F(ContactsTabTest, TheSearchOpensOverTheListAndTakesAtMost14Characters) {
  open_contacts();
  ui::NavigationController& nav = *contacts->navigation_controller();
  EXPECT_FALSE(contacts->searchField->replace({0, 0}, "1")) << "the list's own field takes no typing";
  SearchVC2* search = open_search();
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(nav.navigation_bar().hidden);
  EXPECT_EQ(search->view().background, ui::Color::white());
  EXPECT_TRUE(search->edit->is_first_responder());
  const ui::Transition& fade = ui::transitions_of(nav.view()).back();
  EXPECT_EQ(fade.type + "/" + fade.subtype + "/" + fade.timing, "fade/fromRight/easeInEaseOut");
  EXPECT_EQ(fade.duration_s, 0.5);

  EXPECT_EQ(search->edit->type("123456789012345"), 14u);
  EXPECT_FALSE(search->edit->replace({0, 0}, "9")) << "a 15th character";
  EXPECT_TRUE(search->edit->delete_backward());
  EXPECT_FALSE(search->edit->replace({13, 0}, "李四")) << "a paste is refused whole";
  EXPECT_TRUE(search->edit->replace({13, 0}, "李"));

  search->edit->text = " 李四 \n";
  std::shared_ptr<ui::TextField> field = search->edit;  // the screen goes with the pop
  field->press_return();
  EXPECT_EQ(field->text, "李四");
  EXPECT_EQ(nav.top(), contacts.get());
  EXPECT_FALSE(nav.navigation_bar().hidden);
  EXPECT_EQ(ui::transitions_of(nav.view()).size(), 2u);
}

// Three keystrokes after a pause, at 0, 0.15 and 0.3 s: the search runs at 0.1 s with the first
// character and at 0.65 s, half a second after the second keystroke, with all three.
TEST_F(ContactsTabTest, TheSearchRunsShortlyAfterAPauseAndHalfASecondAfterFastTyping) {
  import_contacts(card("李", "四", {"13812345678"}) + card("王", "五", {"13900000000"}));
  open_contacts();
  SearchVC2* search = open_search();
  step(1.0);
  std::vector<std::pair<int64_t, std::vector<std::string>>> runs;
  const int64_t start = platform::clock_now_ms();
  int reloads = search->tableView->reload_count();
  for (int ms = 0; ms <= 1000; ms += 10) {
    if (ms == 0) search->edit->type("1");
    if (ms == 150) search->edit->type("3");
    if (ms == 300) search->edit->type("8");
    step(0.01);
    if (search->tableView->reload_count() != reloads) {
      reloads = search->tableView->reload_count();
      runs.push_back({platform::clock_now_ms() - start, results(*search)});
    }
  }
  const std::vector<std::pair<int64_t, std::vector<std::string>>> expected = {
      {100, {"李四", "王五"}}, {650, {"李四"}}};
  EXPECT_EQ(runs, expected);
}

TEST_F(ContactsTabTest, TheSearchFindsEachContactOnceByNumberInitialsKeypadDigitsOrName) {
  import_contacts(card("李", "四", {"13812345678"}) + card("王", "五", {"02013800000"}) +
                  card("Room", "138", {"075500000000"}) + card("张", "三", {"13912345678"}));
  open_contacts();
  SearchVC2* search = open_search();
  struct Case {
    std::string query;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"138", {"李四", "Room138", "王五"}},  // the number anywhere, the name; each contact once
      {"ls", {"李四"}},                        // the initials
      {"LS", {}},                              // in their own case
      {"57", {"李四"}},                        // the keypad digits of the initials
      {"9426", {"张三"}},                      // of the whole pinyin
      {"王", {"王五"}},                        // the name
      {"", {}},
  };
  for (const Case& c : cases) {
    search->edit->text.clear();
    search->edit->replace({0, 0}, c.query);
    step(0.6);
    EXPECT_EQ(results(*search), c.names) << c.query;
  }
  search->edit->text.clear();
  search->edit->replace({0, 0}, "138");
  step(0.6);
  ASSERT_EQ(results(*search).size(), 3u);
  const auto first = search->tableView->cell_at({0, 0});
  EXPECT_EQ(first->detail_label->highlighted_text(), "138");
  EXPECT_EQ(first->detail_label->highlight_color, ui::Color::orange());
  EXPECT_EQ(first->text_label->highlighted_text(), "") << "the name holds no 138";
  EXPECT_EQ(search->tableView->cell_at({0, 1})->text_label->highlighted_text(), "138");
}

TEST_F(ContactsTabTest, ChoosingAResultReturnsToTheListThenCallsItOnTheDialTab) {
  import_contacts(card("李", "四", {"13812345678"}));
  open_contacts();
  SearchVC2* search = open_search();
  search->edit->type("李");
  step(0.2);
  ASSERT_EQ(results(*search), std::vector<std::string>{"李四"});
  std::weak_ptr<ui::ViewController> search_screen = search->shared_from_this();
  ASSERT_TRUE(search->tableView->select_row({0, 0}));
  EXPECT_EQ(contacts->navigation_controller()->top(), contacts.get());
  EXPECT_EQ(tabs->selected_index(), 1);
  step(0.09);
  EXPECT_FALSE(search_screen.expired()) << "kept until the chosen contact is handed back";
  step(0.01);
  EXPECT_TRUE(search_screen.expired());
  EXPECT_EQ(tabs->selected_index(), 0);
  EXPECT_EQ(recentCalls::load(kNumber).at(0)["name"], "李四");
  ASSERT_TRUE(wait_for([&] { return new_requests().size() == 1; }));
  EXPECT_EQ(json::parse(new_requests().at(0).body)["duifang"], "13812345678");
}

}  // namespace
