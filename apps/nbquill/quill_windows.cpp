// nbquill's frame, client area, document windows and progress dialog.
#include "apps/nbquill/quill_windows.h"

#include "platform/win32/message_box.h"

namespace nb::apps::quill {
namespace {

// Creates and tears down the Win32 windows that show open documents and printing progress.
// Documents::Add pairs a document with a captioned child window in the client area and stacks the
// two, and CloseActive and CloseAll take the newest off first. Add fails until the client area has
// its window. The progress dialog's procedure is swapped for ProgressDialogProc, which finds its
// object through the window's user data and records a cancel there.
constexpr int kCancelId = 2;

// Keys that reach a document window are the frame's (its menu).
LRESULT CALLBACK DocumentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: {
      // The first parent is the client area and the second the frame, so keys bypass the client
      // area.
      HWND frame = GetParent(GetParent(hwnd));
      if (frame != nullptr)
        return SendMessageA(frame, message, wParam, lParam);
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool RegisterDocumentClass() {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = &DocumentWindowProc;
  window_class.lpszClassName = kDocumentClass;
  // Add registers on each call, so a class left from an earlier document counts as success.
  return RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

uint32_t ClientArea::window_style() const {
  return WS_VISIBLE | WS_CLIPCHILDREN;
}

Documents::~Documents() {
  CloseAll();
}

Result<const OpenDocument*> Documents::Add(OpenDocument document) {
  if (area_.hwnd() == nullptr || !RegisterDocumentClass())
    return RtError{kErrInvalidCall, "the document window cannot be made"};
  const HWND window = CreateWindowExA(0, kDocumentClass, document.name().c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_CAPTION, 0, 0, 400, 300,
                                      area_.hwnd(), nullptr, nullptr, nullptr);
  if (window == nullptr)
    return RtError{kErrInvalidCall, "the desktop refused the document window"};
  // Each entry has its own heap allocation, so the pointer returned below survives growth of the
  // vector, until CloseActive pops that entry.
  open_.push_back(std::make_unique<Entry>(Entry{std::move(document), window}));
  return &open_.back()->document;
}

bool Documents::CloseActive() {
  if (open_.empty())
    return false;
  // The window may be gone already, since Windows destroys child windows with their parent.
  if (IsWindow(open_.back()->window))
    DestroyWindow(open_.back()->window);
  open_.back()->document.Close();
  open_.pop_back();
  return true;
}

void Documents::CloseAll() {
  while (CloseActive()) {
  }
}

LRESULT CALLBACK ProgressDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = reinterpret_cast<ProgressDialog*>(GetWindowLongPtrA(hwnd, GWL_USERDATA));
  if (dialog != nullptr) {
    const bool cancel_command = message == WM_COMMAND && LOWORD(wParam) == kCancelId;
    const bool cancel_key = message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN);
    if (cancel_command || cancel_key || message == WM_CLOSE) {
      dialog->cancelled_ = true;
      // Returning here keeps WM_CLOSE from DefWindowProcA, which would destroy the window; it
      // stays up until the object goes.
      return 0;
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

ProgressDialog::ProgressDialog(HWND owner, const std::string& document_name) {
  dialog_ = CreateWindowExA(0, "#32770", kDialogTitle, WS_POPUP | WS_CAPTION | DS_MODALFRAME, 200,
                            200, 300, 120, owner, nullptr, nullptr, nullptr);
  if (dialog_ == nullptr)
    return;
  // Stored before the procedure is swapped, so ProgressDialogProc finds its object from its first
  // message.
  SetWindowLongPtrA(dialog_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrA(dialog_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressDialogProc));
  const std::string text = "Printing " + document_name + "...";
  CreateWindowExA(0, "Static", text.c_str(), WS_CHILD | WS_VISIBLE, 10, 10, 280, 20, dialog_,
                  reinterpret_cast<HMENU>(static_cast<intptr_t>(0xFFFF)), nullptr, nullptr);
  const HWND cancel = CreateWindowExA(
      0, "Button", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 110, 50, 80, 24,
      dialog_, reinterpret_cast<HMENU>(static_cast<intptr_t>(kCancelId)), nullptr, nullptr);
  ShowWindow(dialog_, SW_SHOW);
  if (cancel != nullptr)
    SetFocus(cancel);
}

ProgressDialog::~ProgressDialog() {
  if (dialog_ != nullptr && IsWindow(dialog_)) {
    // With the pointer cleared, messages sent during DestroyWindow take the default path and do
    // not touch the object being destroyed.
    SetWindowLongPtrA(dialog_, GWL_USERDATA, 0);
    DestroyWindow(dialog_);
  }
}

}  // namespace nb::apps::quill
