// The file system's list controls, over platform/files and the world's drive map:
//
//   FileListBox   "ListBox"  the files of Path matching Pattern ("*.*"; several patterns
//                            separated by ";"), without hidden and system files, in name order;
//                            FileName is the selected name; Refresh reads the folder again
//   DirListBox    "ListBox"  Path and its subfolders: List(0)..List(ListCount-1) are the full
//                            paths of the subfolders in name order, List(-1) is Path itself,
//                            List(-2) its parent and so on up to the root; ListIndex -1 is Path
//   DriveListBox  "ComboBox" the mapped drives ("c:"), Drive the current one
//
// Paths are drive paths, kept with the names as stored on the disk; a relative one is taken
// from the process's current directory. Setting
// Path to a folder that does not exist is 76 and changes nothing; Drive to an unmapped drive 68.
// The window's text is the selected entry (the path for a directory list), as for list boxes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/forms/controls.h"

namespace nb::forms {

class FileListBox : public ListControl {
 public:
  FileListBox(Form* form, std::string name, int index, Control* container);
  const std::string& path() const { return path_; }
  Status SetPath(std::string_view path);
  const std::string& pattern() const { return pattern_; }
  Status SetPattern(std::string_view pattern);
  // The selected file's name, "" when none is selected.
  std::string file_name() const;
  Status Refresh();

  std::function<void()> on_path_change;
  std::function<void()> on_pattern_change;

 protected:
  const char* window_class() const override { return "ListBox"; }
  uint32_t window_style() const override { return 0x00A00001; }
  std::string window_text() const override { return file_name(); }
  void OnSelectionChanged() override { SyncText(); }

 private:
  Status Fill(const std::string& path, const std::string& pattern);
  std::string path_;
  std::string pattern_ = "*.*";
};

class DirListBox : public ListControl {
 public:
  DirListBox(Form* form, std::string name, int index, Control* container);
  const std::string& path() const { return path_; }
  Status SetPath(std::string_view path);
  // List(i) for i from -(depth + 1) to ListCount - 1 (see above); 381 beyond the root.
  Result<std::string> Entry(int64_t index) const;
  Status Refresh();

  std::function<void()> on_change;

 protected:
  const char* window_class() const override { return "ListBox"; }
  uint32_t window_style() const override { return 0x00A00001; }
  std::string window_text() const override { return path_; }

 private:
  Status Fill(const std::string& path);
  std::string path_;
  std::vector<std::string> ancestors_;  // path_ first, then its parent, ..., the root
};

class DriveListBox : public ListControl {
 public:
  DriveListBox(Form* form, std::string name, int index, Control* container);
  const std::string& drive() const { return drive_; }
  Status SetDrive(std::string_view drive);

  std::function<void()> on_change;

 protected:
  const char* window_class() const override { return "ComboBox"; }
  uint32_t window_style() const override { return 0x0003; }  // CBS_DROPDOWNLIST
  std::string window_text() const override { return drive_; }
  void OnSelectionChanged() override;

 private:
  std::string drive_;
};

}  // namespace nb::forms
