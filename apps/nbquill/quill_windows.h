// The windows of nbquill: its frame form of class "QuillFamily5.0MdiFrame" with the File menu
// (&File: &Close, E&xit), the "MDIClient" area inside it holding one window of class
// "QuillFamily5.0Document" per open document (captioned with the file name), and the
// "Quillset" progress dialog (class "#32770", a static text and one button "Cancel",
// identifier 2) that can be up while a document prints.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/common/document.h"
#include "platform/forms/form.h"
#include "platform/forms/menus.h"

namespace nb::apps::quill {

inline constexpr const char* kFrameClass = "QuillFamily5.0MdiFrame";
inline constexpr const char* kDocumentClass = "QuillFamily5.0Document";
inline constexpr const char* kDialogTitle = "Quillset";

class FrameForm : public forms::Form {
 public:
  using forms::Form::Form;

 protected:
  const char* window_class() const override { return kFrameClass; }
};

// The MDI client area: a container window of the system class "MDIClient".
class ClientArea : public forms::Control {
 public:
  ClientArea(forms::Form* form, std::string name, int index, forms::Control* container)
      : forms::Control(form, forms::ControlKind::kPictureBox, std::move(name), index, container) {}

 protected:
  const char* window_class() const override { return "MDIClient"; }
  uint32_t window_style() const override;
};

// The open documents, each with its window in the client area; the newest is the active one.
class Documents {
 public:
  explicit Documents(ClientArea& area) : area_(area) {}
  ~Documents();
  // The document as kept (it stays where it is until closed).
  Result<const OpenDocument*> Add(OpenDocument document);
  // Closes the active document (its window goes, the file is let go); false when none is open.
  bool CloseActive();
  void CloseAll();
  bool empty() const { return open_.empty(); }

 private:
  struct Entry {
    OpenDocument document;
    HWND window = nullptr;
  };
  ClientArea& area_;
  std::vector<std::unique_ptr<Entry>> open_;
};

// The "Quillset" dialog shown while a document prints; Cancel (a click, Enter or Esc) sets
// cancelled(). It goes with the object.
class ProgressDialog {
 public:
  ProgressDialog(HWND owner, const std::string& document_name);
  ~ProgressDialog();
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;
  bool shown() const { return dialog_ != nullptr; }
  bool cancelled() const { return cancelled_; }

 private:
  friend LRESULT CALLBACK ProgressDialogProc(HWND, UINT, WPARAM, LPARAM);
  HWND dialog_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace nb::apps::quill
