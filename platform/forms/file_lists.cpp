// File, directory and drive list boxes over platform/files and the drive map.
#include "platform/forms/file_lists.h"

#include <algorithm>

#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/forms/form.h"
#include "platform/world/world.h"

namespace nb::forms {
namespace {

// The drive path of an existing folder with its names as stored ("c:\conv\in" for
// "C:\CONV\IN"); 76 otherwise.
Result<std::string> ExistingFolder(std::string_view path) {
  // A path that doesn't parse, a missing entry and a plain file all end in the same error 76, so
  // callers need only one check.
  Result<world::DrivePath> parsed = world::ParseDrivePath(path);
  if (!parsed.ok())
    return MakeRtError(kErrPathNotFound);
  const std::string folder = world::FormatDrivePath(*parsed);
  Result<uint32_t> attributes = files::GetAttributes(folder);
  if (!attributes.ok() || (*attributes & files::kAttrDirectory) == 0)
    return MakeRtError(kErrPathNotFound);
  // The trip to the host path and back is what recovers the stored case of the names. It is
  // optional: when either step fails, the folder as the caller wrote it is still good.
  Result<std::string> host = files::ResolveHostPath(folder);
  if (!host.ok())
    return folder;
  Result<std::string> stored = world::HostToDrive(*host);
  if (!stored.ok() || AsciiLower(*stored) != AsciiLower(folder))
    return folder;  // another mapping covers it better: keep the drive the caller named
  return *stored;
}

// The root already ends in a backslash: "c:\" and "conv" give "c:\conv", while "c:\conv" and "in"
// give "c:\conv\in". The folder must not be empty, since back() is read unconditionally.
std::string Child(const std::string& folder, const std::string& name) {
  return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

std::string StartingFolder() {
  Result<std::string> current = world::CurrentDirectoryDrivePath();
  return current.ok() ? *current : "c:\\";
}

// Orders by ASCII lower case, so "a.txt" comes before "B.TXT". Names that differ only in case
// count as equal here.
bool NameBefore(const std::string& a, const std::string& b) {
  return AsciiLower(a) < AsciiLower(b);
}

template <typename Apply>
PropertyTable::Setter TextSetter(Apply apply) {
  return [apply](std::string_view value) { return apply(value); };
}

}  // namespace

// ---- file list ----

FileListBox::FileListBox(Form* form, std::string name, int index, Control* container)
    : ListControl(form, ControlKind::kFileListBox, std::move(name), index, container) {
  // The items come from the disk, so the program may not edit them through the inherited list
  // operations.
  fixed_items_ = true;
  properties_.Add(
      "Path", [this] { return path_; },
      TextSetter([this](std::string_view value) { return SetPath(value); }));
  properties_.Add(
      "Pattern", [this] { return pattern_; },
      TextSetter([this](std::string_view value) { return SetPattern(value); }));
  properties_.Add("FileName", [this] { return file_name(); });
  // Fill is called directly rather than through SetPath, so the initial listing raises no path
  // change event.
  Status filled = Fill(StartingFolder(), pattern_);
  (void)filled.ok();  // an empty list until a Path that exists is set
}

// Builds the new list in a local vector and stores path, pattern and items only after every
// listing has succeeded. An error therefore leaves the old state whole. It fires no events; the
// callers decide that.
Status FileListBox::Fill(const std::string& path, const std::string& pattern) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Splits the pattern at semicolons. For "*.txt;*.doc" (11 characters) the pieces start at 0 and
  // 6, then start becomes 12 and the loop ends. Blank pieces, such as after a trailing semicolon,
  // are skipped.
  while (start <= pattern.size()) {
    std::size_t end = pattern.find(';', start);
    if (end == std::string::npos)
      end = pattern.size();
    const std::string_view one = TrimBlanks(std::string_view(pattern).substr(start, end - start));
    if (!one.empty()) {
      Result<std::vector<files::DirEntry>> entries = files::ListFiles(path, one);
      if (!entries.ok())
        return entries.error();
      for (const files::DirEntry& entry : *entries)
        names.push_back(entry.name);
    }
    start = end + 1;
  }
  std::sort(names.begin(), names.end(), NameBefore);
  // A file matching two of the patterns was collected twice. unique removes only neighbours, so
  // the sort has to come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  path_ = path;
  pattern_ = pattern;
  items_ = std::move(names);
  list_index_ = -1;
  ContentChanged();
  SyncText();
  return Ok();
}

Status FileListBox::SetPath(std::string_view path) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  Result<std::string> folder = ExistingFolder(path);
  if (!folder.ok())
    return folder.error();
  // Compared before Fill, which overwrites path_. Setting the same folder again, even in another
  // case, rereads the disk but fires no event.
  const bool changed = !EqualsNoCase(*folder, path_);
  if (Status filled = Fill(*folder, pattern_); !filled.ok())
    return filled;
  if (changed)
    Fire(on_path_change);
  return Ok();
}

Status FileListBox::SetPattern(std::string_view pattern) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // An empty pattern stands for all files and is stored as "*.*", which is also what the property
  // then returns.
  const std::string wanted = pattern.empty() ? std::string("*.*") : std::string(pattern);
  const bool changed = wanted != pattern_;
  if (Status filled = Fill(path_, wanted); !filled.ok())
    return filled;
  if (changed)
    Fire(on_pattern_change);
  return Ok();
}

std::string FileListBox::file_name() const {
  return list_index_ >= 0 ? items_[static_cast<std::size_t>(list_index_)] : std::string();
}

Status FileListBox::Refresh() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Fill resets the selection to -1, so the selected name is kept here and looked up again in the
  // new list. Its position may have moved; if the file is gone, nothing stays selected.
  const std::string selected = file_name();
  if (Status filled = Fill(path_, pattern_); !filled.ok())
    return filled;
  const auto at = std::find(items_.begin(), items_.end(), selected);
  if (!selected.empty() && at != items_.end())
    list_index_ = static_cast<int>(at - items_.begin());
  // Fill announced the list without a selection, so the restored one has to be announced again.
  ContentChanged();
  SyncText();
  return Ok();
}

// ---- directory list ----

DirListBox::DirListBox(Form* form, std::string name, int index, Control* container)
    : ListControl(form, ControlKind::kDirListBox, std::move(name), index, container) {
  fixed_items_ = true;
  properties_.Add(
      "Path", [this] { return path_; },
      TextSetter([this](std::string_view value) { return SetPath(value); }));
  properties_.AddIndexed("List", [this](int at) { return Entry(at); });
  // Negative indexes name the open folder and its ancestors, so this setter has its own range
  // check. With "c:\conv\in" open there are three ancestors_ entries, and -3 up to ListCount - 1
  // is accepted.
  properties_.Add(
      "ListIndex", [this] { return std::to_string(list_index_); },
      [this](std::string_view value) -> Status {
        Result<int64_t> parsed = ParseNumber(value);
        if (!parsed.ok())
          return parsed.error();
        if (*parsed < -static_cast<int64_t>(ancestors_.size()) || *parsed >= list_count())
          return FormsRtError(kErrInvalidPropertyValue);
        list_index_ = static_cast<int>(*parsed);
        ContentChanged();
        Fire(on_click);
        return Ok();
      });
  if (Result<std::string> folder = ExistingFolder(StartingFolder()); folder.ok()) {
    Status filled = Fill(*folder);
    (void)filled.ok();
  }
}

// Reads the subfolders and builds both lists before touching any member, so an error keeps the old
// folder on show. Afterwards the selection is -1, the open folder itself.
Status DirListBox::Fill(const std::string& path) {
  Result<std::vector<files::DirEntry>> entries = files::ListDirectories(path);
  if (!entries.ok())
    return entries.error();
  Result<world::DrivePath> parsed = world::ParseDrivePath(path);
  if (!parsed.ok())
    return MakeRtError(kErrPathNotFound);
  std::vector<std::string> ancestors;
  world::DrivePath up = *parsed;
  // Goes from the folder up to the root, both included: "c:\conv\in" gives "c:\conv\in", "c:\conv"
  // and "c:\". The first entry always exists, which front() below relies on.
  for (;;) {
    ancestors.push_back(world::FormatDrivePath(up));
    if (up.components.empty())
      break;
    up.components.pop_back();
  }
  std::vector<std::string> children;
  for (const files::DirEntry& entry : *entries)
    children.push_back(Child(ancestors.front(), entry.name));
  path_ = ancestors.front();
  ancestors_ = std::move(ancestors);
  items_ = std::move(children);
  list_index_ = -1;
  ContentChanged();
  SyncText();
  return Ok();
}

Status DirListBox::SetPath(std::string_view path) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  Result<std::string> folder = ExistingFolder(path);
  if (!folder.ok())
    return folder.error();
  // Must precede Fill, which replaces path_.
  const bool changed = !EqualsNoCase(*folder, path_);
  if (Status filled = Fill(*folder); !filled.ok())
    return filled;
  if (changed)
    Fire(on_change);
  return Ok();
}

Result<std::string> DirListBox::Entry(int64_t index) const {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable.error();
  if (index >= 0)
    return index < list_count() ? items_[static_cast<std::size_t>(index)] : std::string();
  // Maps -1 to entry 0 (the open folder), -2 to its parent and so on. For "c:\conv\in", -3 is the
  // root and -4 is an error, while an index past the last subfolder gives an empty string.
  const auto up = static_cast<std::size_t>(-index - 1);
  if (up >= ancestors_.size())
    return FormsRtError(kErrInvalidArrayIndex);
  return ancestors_[up];
}

Status DirListBox::Refresh() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  return Fill(path_);
}

// ---- drive list ----

DriveListBox::DriveListBox(Form* form, std::string name, int index, Control* container)
    : ListControl(form, ControlKind::kDriveListBox, std::move(name), index, container) {
  fixed_items_ = true;
  properties_.Add(
      "Drive", [this] { return drive_; },
      TextSetter([this](std::string_view value) { return SetDrive(value); }));
  // Without a readable drive map the list stays empty, and the SetDrive below then fails without
  // harm to construction.
  if (Result<std::vector<world::DriveMapping>> map = world::LoadDriveMap(); map.ok()) {
    for (const world::DriveMapping& mapping : *map)
      items_.push_back(std::string(1, mapping.letter) + ":");
    std::sort(items_.begin(), items_.end());
  }
  Status chosen = SetDrive(StartingFolder());
  (void)chosen.ok();
}

Status DriveListBox::SetDrive(std::string_view drive) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (drive.empty())
    return FormsRtError(kErrDeviceUnavailable);
  // Only the first character counts: "C:\CONV" becomes "c:". The search is exact, so it depends on
  // lower-case letters in the list.
  const std::string wanted = std::string(1, AsciiLower(drive.front())) + ":";
  const auto at = std::find(items_.begin(), items_.end(), wanted);
  if (at == items_.end())
    return MakeRtError(kErrDeviceUnavailable);
  // drive_ is not set here; OnSelectionChanged does that, so picking a drive in the list and
  // setting the property share one path.
  return SetListIndex(at - items_.begin());
}

void DriveListBox::OnSelectionChanged() {
  const std::string now =
      list_index_ >= 0 ? items_[static_cast<std::size_t>(list_index_)] : std::string();
  // Selecting the current drive again ends here, so Change fires only for a different drive.
  // drive_ is updated before the event, so a handler reads the new value.
  if (now == drive_)
    return;
  drive_ = now;
  SyncText();
  Fire(on_change);
}

}  // namespace nb::forms
