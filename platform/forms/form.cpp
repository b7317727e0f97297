// Forms: declaring controls, loading (the windows), showing modally and modelessly, hiding,
// unloading with QueryUnload and Unload, the tab order, and the form's window procedure.
#include "platform/forms/form.h"

#include <algorithm>

#include "platform/base/ansi.h"
#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/menus.h"

namespace nb::forms {
namespace {

// Fixed single border with a control menu and a minimize box.
constexpr uint32_t kFormStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

// The base class gets this form as its own form, with no container and index -1. The form starts
// hidden and stays registered with the application until the destructor removes it.
Form::Form(Application& app, std::string name)
    : Control(this, ControlKind::kForm, std::move(name), -1, nullptr), app_(&app) {
  visible_ = false;
  RegisterCommon(true);
  Status sized = Move(0, 0, 4800, 3600);
  (void)sized.ok();  // the defaults are in range
  app_->AddForm(this);
}

// Tears the windows down without firing Unload, while the controls still exist to be told. The
// application pointer is null if the Application went first, and then there is nothing to leave.
Form::~Form() {
  if (loaded())
    FinishUnload(false);
  if (app_ != nullptr)
    app_->RemoveForm(this);
}

uint32_t Form::window_style() const {
  return kFormStyle;
}

// Takes ownership of a new control. Every check comes before the first list changes, so a refusal
// leaves the form as it was, destroys the control with the argument and makes Add return nullptr.
bool Form::Adopt(std::unique_ptr<Control> control) {
  if (state_ != State::kDesign || Find(control->key()) != nullptr)
    return false;
  Control* container = control->container();
  const bool menu = control->kind() == ControlKind::kMenu;
  if (container != nullptr) {
    const ControlKind holder = container->kind();
    // A menu item may sit only under another menu item; other controls only in a frame or picture
    // box.
    const bool fits = menu ? holder == ControlKind::kMenu
                           : holder == ControlKind::kFrame || holder == ControlKind::kPictureBox;
    if (&container->form() != this || !fits)
      return false;
  }
  // Menus stay out of the tab order. These lists hold plain pointers to objects that controls_
  // owns.
  if (menu)
    menus_.push_back(static_cast<Menu*>(control.get()));
  else
    tab_order_.push_back(control.get());
  if (auto* timer = dynamic_cast<Timer*>(control.get()))
    timers_.push_back(timer);
  // Declaration order matters later: MakeWindows creates windows in this order, so a container's
  // window exists before those inside it, and a control's place here gives its command identifier.
  controls_.push_back(std::move(control));
  return true;
}

Control* Form::Find(std::string_view key) const {
  for (const auto& control : controls_) {
    if (EqualsNoCase(control->key(), key))
      return control.get();
  }
  return nullptr;
}

// A control outside the tab order, such as a menu, gives 0, the same as the first control.
int Form::TabIndexOf(const Control* control) const {
  const auto at = std::find(tab_order_.begin(), tab_order_.end(), control);
  return at == tab_order_.end() ? 0 : static_cast<int>(at - tab_order_.begin());
}

// The position counts after the control has been taken out: moving A to 2 in A, B, C, D leaves B,
// C, D and then gives B, C, A, D. A position past the end means last; a control outside the tab
// order is ignored.
void Form::MoveInTabOrder(Control* control, std::size_t position) {
  const auto at = std::find(tab_order_.begin(), tab_order_.end(), control);
  if (at == tab_order_.end())
    return;
  tab_order_.erase(at);
  position = std::min(position, tab_order_.size());
  tab_order_.insert(tab_order_.begin() + static_cast<std::ptrdiff_t>(position), control);
}

// Keeps at most one default button: the previous holder loses its flag and is restyled. Clearing
// works only for the button that holds the role, so another button's false leaves it alone.
void Form::SetDefaultButton(CommandButton* button, bool is_default) {
  if (is_default) {
    if (default_button_ != nullptr && default_button_ != button) {
      default_button_->default_ = false;
      default_button_->SyncStyle();
    }
    default_button_ = button;
  } else if (default_button_ == button) {
    default_button_ = nullptr;
  }
}

void Form::SetCancelButton(CommandButton* button, bool is_cancel) {
  if (is_cancel) {
    if (cancel_button_ != nullptr && cancel_button_ != button)
      cancel_button_->cancel_ = false;
    cancel_button_ = button;
  } else if (cancel_button_ == button) {
    cancel_button_ = nullptr;
  }
}

// Creates the form's window, then one for each control. A failure leaves no windows behind, and
// state_ is untouched, so the form still counts as not loaded.
Status Form::MakeWindows() {
  Control& self = *this;
  const uint32_t style = kFormStyle | (self.enabled() ? 0 : WS_DISABLED);
  // A form of a class of its own (an application's frame window) gets the form's procedure.
  WNDCLASSA own{};
  own.lpfnWndProc = &FormWindowProc;
  own.lpszClassName = window_class();
  // A class that exists already is accepted, because each load comes through here again.
  if (RegisterClassA(&own) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return RtError{kErrInvalidCall,
                   std::string("Cannot register the window class ") + window_class()};
  // The last argument hands this form to FormWindowProc, which picks it up at WM_NCCREATE, before
  // hwnd_ is set.
  const HWND hwnd = CreateWindowExA(
      0, window_class(), caption_.c_str(), style, TwipsToPixels(left()), TwipsToPixels(top()),
      TwipsToPixels(width()), TwipsToPixels(height()), app_->main_window(), nullptr, nullptr, this);
  if (hwnd == nullptr) {
    return RtError{kErrInvalidCall, "The desktop refused the window of form " + name() +
                                        " (error " + std::to_string(GetLastError()) + ")"};
  }
  hwnd_ = hwnd;
  // Identifiers start at 1, so identifier n is controls_[n - 1]; WM_COMMAND in FormWindowProc
  // relies on this.
  int control_id = 1;
  for (const auto& control : controls_) {
    const HWND parent = control->container() != nullptr ? control->container()->hwnd() : hwnd;
    if (Status made = control->CreateWindowIn(parent, control_id++); !made.ok()) {
      DestroyWindows();
      return made;
    }
  }
  return Ok();
}

// The order matters: controls hear of the unloading while their windows still exist, destroying
// the form's window takes its child windows along, and only then are the handles forgotten.
void Form::DestroyWindows() {
  for (const auto& control : controls_)
    control->OnUnloading();
  if (hwnd_ != nullptr)
    DestroyWindow(hwnd_);
  for (const auto& control : controls_)
    control->ForgetWindow();
  hwnd_ = nullptr;
  // Cleared after the destruction, since focus messages sent during it can still set the active
  // control.
  active_control_ = nullptr;
  CloseMenus();
}

// An unloaded form can be loaded again with the same controls, but Adopt takes new ones only
// before the first load.
Status Form::Load() {
  if (state_ == State::kLoaded)
    return Ok();
  if (app_ == nullptr || app_->main_window() == nullptr)
    return RtError{kErrInvalidCall, "The program has not started (no application window)"};
  if (Status made = MakeWindows(); !made.ok())
    return made;
  // Set before the controls and the Load event are told, so that code run from them finds the form
  // loaded and can even unload it.
  state_ = State::kLoaded;
  for (const auto& control : controls_)
    control->OnLoaded();
  Fire(on_load);
  return Ok();
}

// With no control able to take the focus, the form's own window gets it, so keys still reach
// FormWindowProc.
void Form::FocusFirst() {
  for (Control* control : tab_order_) {
    if (control->CanFocusNow() && control->tab_stop()) {
      ::SetFocus(control->hwnd());
      return;
    }
  }
  ::SetFocus(hwnd_);
}

Status Form::Show(bool modal) {
  if (unloading_)
    return FormsRtError(kErrInvalidCall);
  if (modal && loaded() && visible() && IsWindowVisible(hwnd_))
    return FormsRtError(kErrAlreadyShown);
  // Read before loading and showing, which can change the active window.
  const HWND previous_active = modal ? GetActiveWindow() : nullptr;
  if (Status load = Load(); !load.ok())
    return load;
  if (!loaded())
    return Ok();  // unloaded again by its Load event
  visible_ = true;
  ShowWindow(hwnd_, SW_SHOW);
  for (const auto& control : controls_) {
    if (auto* picture = dynamic_cast<PictureBox*>(control.get()))
      picture->Refresh().ok();
  }
  // Showing the window fires events such as Activate, and their code may have unloaded the form.
  if (!loaded())
    return Ok();
  // A form shown again returns to the control that last had the focus.
  if (active_control_ != nullptr && active_control_->CanFocusNow())
    ::SetFocus(active_control_->hwnd());
  else
    FocusFirst();
  if (!modal)
    return Ok();

  // The program's other forms take no input while this one is up.
  Form* was_active = nullptr;
  // Holds only the windows this call disabled. If A shows B modally and B shows C, A is disabled
  // already, so the end of C enables B and leaves A waiting for B.
  std::vector<HWND> disabled;
  for (Form* other : app_->loaded_forms()) {
    if (other == this || other->hwnd_ == nullptr)
      continue;
    if (other->hwnd_ == previous_active)
      was_active = other;
    if (IsWindowEnabled(other->hwnd_)) {
      EnableWindow(other->hwnd_, FALSE);
      disabled.push_back(other->hwnd_);
    }
  }
  // A count, not a flag: code run from the loop can hide the form and show it modally again before
  // the outer call returns.
  ++modal_depth_;
  app_->RunUntil([this] { return !loaded() || !visible(); });
  --modal_depth_;
  for (HWND window : disabled) {
    // A form may have been unloaded during the loop, and its handle is then no longer a window.
    if (IsWindow(window))
      EnableWindow(window, TRUE);
  }
  if (was_active != nullptr && was_active->loaded() && was_active->visible()) {
    Control* back = was_active->active_control_;
    if (back != nullptr && back->CanFocusNow())
      ::SetFocus(back->hwnd());
    else
      ::SetFocus(was_active->hwnd_);
  }
  return Ok();
}

Status Form::Hide() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (!loaded()) {
    // Hide loads a form that is not loaded, as the old runtime did, and leaves it hidden.
    Control::SetVisible(false).ok();
    return Load();
  }
  // The base version is named because Form::SetVisible(false) would call Hide again without end.
  return Control::SetVisible(false);
}

Status Form::SetVisible(bool visible) {
  if (visible)
    return Show(false);
  return Hide();
}

// Keeps the size and halves the space left over: a width of 4800 on a screen of 15360 gives a left
// of 5280. A form larger than the screen gets a negative position.
Status Form::Center() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (app_ == nullptr)
    return FormsRtError(kErrInvalidCall);
  return Move((app_->screen_width() - width()) / 2, (app_->screen_height() - height()) / 2, width(),
              height());
}

Result<bool> Form::Unload(int reason) {
  // Inside the form's own Unload event this returns true at once, so an Unload call there does not
  // start a second round.
  if (state_ != State::kLoaded || unloading_)
    return true;
  int cancel = 0;
  if (on_query_unload)
    on_query_unload(cancel, reason);
  if (!loaded())
    return true;  // its QueryUnload unloaded it
  // A cancel is ignored when the session ends.
  if (cancel != 0 && reason != kAppWindows)
    return false;
  cancel = 0;
  if (on_unload) {
    unloading_ = true;
    on_unload(cancel);
    unloading_ = false;
  }
  if (!loaded())
    return true;
  if (cancel != 0 && reason != kAppWindows)
    return false;
  // False, because the Unload event has been fired above.
  FinishUnload(false);
  return true;
}

// Unloads without asking: QueryUnload is not fired, and a cancel from the Unload event is ignored.
void Form::FinishUnload(bool fire_unload) {
  if (fire_unload && on_unload) {
    int ignored = 0;
    unloading_ = true;
    on_unload(ignored);
    unloading_ = false;
  }
  if (state_ != State::kLoaded)
    return;
  // Events fired while the windows go may call back into the form; with this set, Show fails with
  // error 5 and Unload does nothing.
  unloading_ = true;
  DestroyWindows();
  unloading_ = false;
  state_ = State::kUnloaded;
}

// The form itself is never recorded as the active control, and losing the focus does not clear it,
// so Show can give the focus back later.
void Form::OnFocusChanged(Control* control, bool got) {
  if (got) {
    if (control != this)
      active_control_ = control;
    Fire(control->on_got_focus);
  } else {
    Fire(control->on_lost_focus);
  }
}

void Form::OnTimerMessage(UINT_PTR id) {
  for (Timer* timer : timers_) {
    if (timer->timer_id_ == id) {
      timer->Tick();
      return;
    }
  }
}

LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrA(hwnd, GWL_USERDATA));
  // Messages that arrive before WM_NCCREATE find no form yet and get the default handling.
  if (form == nullptr && message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    form = static_cast<Form*>(create->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  // While the window is being created hwnd() is still null, and its messages are let through.
  if (form == nullptr || (form->hwnd() != nullptr && form->hwnd() != hwnd))
    return DefWindowProcA(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CLOSE:
      // Not while the form is disabled (by the program, or behind a modal form).
      if (form->loaded() && IsWindowEnabled(hwnd)) {
        Result<bool> unloaded = form->Unload(kFormControlMenu);
        (void)unloaded.ok();
      }
      // The default procedure would destroy the window even after an event cancelled the unload,
      // so it is not called.
      return 0;
    case WM_ACTIVATE:
      if (form->loaded()) {
        if (LOWORD(wParam) != WA_INACTIVE)
          form->Fire(form->on_activate);
        else
          form->Fire(form->on_deactivate);
      }
      return 0;
    case WM_TIMER:
      form->OnTimerMessage(wParam);
      return 0;
    case WM_SETFOCUS:
      form->OnFocusChanged(form, true);
      return 0;
    case WM_KILLFOCUS:
      form->OnFocusChanged(form, false);
      return 0;
    case WM_COMMAND: {
      // A control's command by its identifier (automation posts BN_CLICKED like this, and a
      // menu item's command, 0 in the high word too, as a person's choice makes it).
      const int id = LOWORD(wParam);
      // Identifiers outside 1 to the number of controls are ignored; 1 is controls()[0].
      if (HIWORD(wParam) == BN_CLICKED && id >= 1 &&
          static_cast<std::size_t>(id) <= form->controls().size()) {
        Control* control = form->controls()[static_cast<std::size_t>(id) - 1].get();
        if (auto* item = dynamic_cast<Menu*>(control))
          form->ChooseMenuFromOutside(item);
        else if (control->CanFocusNow())
          control->Press();
      }
      return 0;
    }
    case wnd::kNbWmSetTextPosted:
      return 0;  // a form's caption is the program's
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: {
      const MSG msg{hwnd, message, wParam, lParam, 0, POINT{0, 0}};
      // These keys came to the form's own window, so there is no target control. What HandleKey
      // leaves goes on to the default procedure.
      if (form->HandleKey(nullptr, msg))
        return 0;
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace nb::forms
