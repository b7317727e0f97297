// A form: a top-level window of class "ThunderRTFormDC", owned by the program's hidden
// application window, holding its controls (declared with Add before it is loaded).
//
// Lifecycle: Load makes the windows (hidden) and fires Load; Show shows it (loading it first),
// gives the focus to the first control in tab order and fires Activate when the desktop
// activates it; a modal Show disables the program's other forms and runs a nested message loop
// (timers, DDE and keys keep being handled) that returns when the form is hidden or unloaded,
// then enables them again and gives the focus back to the form that was active. Unload asks
// QueryUnload (cancel keeps the form, except at the end of the session), then fires Unload
// (cancel keeps the form likewise), then destroys the windows. The close command of the
// window (WM_CLOSE) is QueryUnload reason 0.
//
// Keys (form_keys.cpp): Enter presses the focused button, else the default button (also from a
// multi-line text box); Esc the cancel button; Tab and Shift+Tab move the focus through the
// controls that can take it, in tab order; Alt+letter acts on the control whose caption has
// "&letter", or, for a label or frame, on the next control after it in tab order that can take
// the focus (a control's letter comes before a menu's). Other characters go to the focused
// control, KeyPress first. Menus and their keys: menus.h.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/control.h"

namespace nb::forms {

class Application;
class Timer;
class CommandButton;
class Menu;

// QueryUnload reasons.
enum UnloadReason : int {
  kFormControlMenu = 0,  // the window's close command
  kFormCode = 1,         // Unload in code
  kAppWindows = 2,       // the session ends (SIGTERM)
  kAppTaskManager = 3,   // the task list closes the program
};

class Form : public Control {
 public:
  Form(Application& app, std::string name);
  ~Form() override;

  // The program; nullptr once the Application has gone (the form then cannot be loaded again).
  Application* app() const { return app_; }

  // Declares a control (only before the form is loaded: 5 afterwards is returned as nullptr;
  // also nullptr for a key already taken). The container must be a frame or picture box of
  // this form. The control takes the form's font.
  template <typename T>
  T* Add(std::string name, Control* container = nullptr, int index = -1) {
    auto control = std::unique_ptr<T>(new T(this, std::move(name), index, container));
    T* raw = control.get();
    return Adopt(std::move(control)) ? raw : nullptr;
  }
  // A control by key ("cmdOK", "lblDir(2)"), ignoring case; nullptr when there is none.
  Control* Find(std::string_view key) const;
  template <typename T>
  T* FindAs(std::string_view key) const {
    return dynamic_cast<T*>(Find(key));
  }
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
  // The menu items in declaration order.
  const std::vector<Menu*>& menus() const { return menus_; }
  // The menu open now (nullptr: none); whether the menu bar is selected (Alt alone).
  Menu* open_menu() const { return open_menu_; }
  bool menu_bar_selected() const { return menu_bar_selected_; }
  // Controls in tab order.
  const std::vector<Control*>& tab_order() const { return tab_order_; }

  bool loaded() const { return state_ == State::kLoaded; }
  bool unloaded() const { return state_ == State::kUnloaded; }
  bool showing_modally() const { return modal_depth_ > 0; }

  // Makes the windows and fires Load; nothing when already loaded.
  Status Load();
  // Loads if needed and shows. Modal: returns once the form is hidden or unloaded (400 when it
  // is visible already). 5 while it is being unloaded.
  Status Show(bool modal = false);
  Status Hide();
  Status SetVisible(bool visible) override;
  // QueryUnload(reason) and Unload, then the windows go. True when unloaded, false when an
  // event cancelled it. Unloading an unloaded or never-loaded form is true and does nothing.
  Result<bool> Unload(int reason = kFormCode);
  // Left and top so that the form stands in the middle of the screen.
  Status Center();

  Control* active_control() const { return active_control_; }
  CommandButton* default_button() const { return default_button_; }
  CommandButton* cancel_button() const { return cancel_button_; }

  std::function<void()> on_load;
  std::function<void()> on_activate;
  std::function<void()> on_deactivate;
  std::function<void(int& cancel, int reason)> on_query_unload;
  std::function<void(int& cancel)> on_unload;

 protected:
  const char* window_class() const override { return "ThunderRTFormDC"; }
  uint32_t window_style() const override;

 private:
  enum class State { kDesign, kLoaded, kUnloaded };
  friend class Control;
  friend class CommandButton;
  friend class Timer;
  friend class Application;
  friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);

  bool Adopt(std::unique_ptr<Control> control);
  Status MakeWindows();
  void DestroyWindows();
  // The unload steps without asking (end of session, destruction).
  void FinishUnload(bool fire_unload);
  int TabIndexOf(const Control* control) const;
  void MoveInTabOrder(Control* control, std::size_t position);
  void SetDefaultButton(CommandButton* button, bool is_default);
  void SetCancelButton(CommandButton* button, bool is_cancel);
  void FocusFirst();

  // Keys (form_keys.cpp): a key message for the form or one of its controls.
  bool HandleKey(Control* target, const MSG& msg);
  void MoveFocus(int step);
  bool ActOnMnemonic(char letter);
  void OnFocusChanged(Control* control, bool got);
  void OnTimerMessage(UINT_PTR id);
  // Menus (form_menus.cpp).
  bool HandleMenuKey(const MSG& msg);
  bool ChooseShortcut(int vk);
  bool OpenMenuByLetter(char letter);
  void OpenMenu(Menu* menu);
  void ChooseMenu(Menu* item);
  // A menu item chosen by automation: its menus open in turn from the menu bar down (their
  // Click fires, as when a person opens them), then it is chosen; nothing while the form is
  // disabled or the item cannot be chosen.
  void ChooseMenuFromOutside(Menu* item);
  void CloseMenus();
  std::vector<Menu*> ItemsOf(const Menu* parent) const;

  Application* app_;
  State state_ = State::kDesign;
  bool unloading_ = false;
  int modal_depth_ = 0;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<Control*> tab_order_;
  Control* active_control_ = nullptr;
  CommandButton* default_button_ = nullptr;
  CommandButton* cancel_button_ = nullptr;
  std::vector<Timer*> timers_;
  std::vector<Menu*> menus_;
  Menu* open_menu_ = nullptr;
  Menu* highlighted_ = nullptr;
  bool menu_bar_selected_ = false;
  bool alt_alone_ = false;
};

LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace nb::forms
