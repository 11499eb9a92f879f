#pragma once
// The login screen, the first screen of every start. Its load picks the account server (the test
// server on the test device), starts the contacts import, loads the saved account record into the
// account values and, with a remembered password, opens the main interface at once and fetches
// only the announcement. A login by hand asks the account server first. It also opens
// registration and password retrieval.
//
// The screens it opens reach it through LoginVC::screens. Registration and password retrieval
// are there from the start; the main interface is built elsewhere, and the start-up fills it in
// before the first login screen loads (tests put stand-ins there):
//   LoginVC::screens.mainViewController = [] { return std::make_shared<mainViewController>(); };
// A screen left unset is not opened.
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"

struct ServerReply;

class LoginVC : public ui::ViewController, public ui::TextFieldDelegate {
 public:
  // The registration screen hands the registered number and password back through this.
  using RegHandOver = std::function<void(const std::string& number, const std::string& password)>;
  struct Screens {
    // The main interface that appRun installs; a new one for each login.
    std::function<std::shared_ptr<ui::ViewController>()> mainViewController;
    // The registration screen, given the hand-over it calls once an account is registered.
    std::function<std::shared_ptr<ui::ViewController>(RegHandOver)> regVC;
    // The password retrieval screen.
    std::function<std::shared_ptr<ui::ViewController>()> rePassVC;
  };
  static Screens screens;

  // The login screen that loaded last; none once it has gone. Make login screens with
  // std::make_shared: the screen hands itself to timers and replies.
  static std::shared_ptr<LoginVC> sharedManager();

  void view_did_load() override;
  void touches_ended() override;

  // Installs a new main interface: presented with a flip over this screen in server mode 1,
  // the key window's root in server mode 0.
  void appRun(bool animated);
  // Writes the whole record and the stored password.
  void saveUser();
  // The remembered login's announcement request: silent on failure.
  void loadGongGao();
  // Fills the contacts database from the address book when its table is empty (background).
  static void getSqlite();
  // Fades the splash cover out over 0.5 s, then removes it.
  void removeZhezhao();

  void loginButtonClick();
  void rememberPassClick();
  void findPassClick();
  void regAccountClick();

  bool should_change_characters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
  bool should_return(ui::TextField& field) override;

  // The contacts import this load started; ready once it has finished.
  std::shared_future<void> contactsImport() const { return contacts_import_; }

  // The screen's elements (the layout is the screen's own; the images set in code are the
  // behaviour). The check box's tag holds its state: 1 remember, 0 not.
  std::shared_ptr<ui::TextField> userEdit;
  std::shared_ptr<ui::TextField> passEdit;
  std::shared_ptr<ui::Button> rememberPass;
  std::shared_ptr<ui::Button> loginButton;
  std::shared_ptr<ui::Button> regAccount;
  std::shared_ptr<ui::Button> findPass;
  std::shared_ptr<ui::ImageView> background;
  std::shared_ptr<ui::ImageView> zhezhao;  // the splash cover, until it has faded

 private:
  std::shared_ptr<LoginVC> self();
  void layOut();
  void startContactsImport();
  void chooseServerMode();
  void styleButtons();
  void loadSavedRecord();
  void coverWithSplash();
  // Adds the button to the screen; a tap sends the action while the screen lives.
  void addButton(const std::shared_ptr<ui::Button>& button, void (LoginVC::*action)());
  void loginReplied(const ServerReply& reply);
  void registered(const std::string& number, const std::string& password);
  static void sendLogin(const std::string& number, const std::string& password, bool by_hand,
                        std::function<void(const ServerReply&)> on_reply);
  static void showAnnouncement(const ServerReply& reply);

  std::shared_future<void> contacts_import_;
};
