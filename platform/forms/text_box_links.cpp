// A text box as the destination end of a DDE link: its Link properties and methods over
// platform/dde's TextBoxLink (controls.h says what they do).
#include <cstdint>

#include "platform/dde/text_box_link.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace nb::forms {
namespace {

// LinkTimeout holds an Integer or an unsigned 16-bit count (see controls.h).
constexpr int64_t kLowestLinkTimeout = -32768;
constexpr int64_t kHighestLinkTimeout = 65535;

}  // namespace

// Defined here, where dde::TextBoxLink is a complete type, because a unique_ptr needs that to
// delete its object.
TextBox::~TextBox() = default;

// Creates link_ and registers the four Link properties over it. It must run before the other link
// methods, which use link_ without a null check. The callbacks capture this, so the text box must
// stay at its address for as long as they can be called.
void TextBox::RegisterLinkProperties() {
  dde::TextBoxLink::Sink sink;
  sink.set_text = [this](const std::string& value) { ShowLinkedValue(value); };
  sink.link_notify = [this] { Fire(on_link_notify); };
  sink.link_close = [this] { Fire(on_link_close); };
  link_ = std::make_unique<dde::TextBoxLink>(std::move(sink));

  properties_.Add(
      "LinkTopic", [this] { return link_topic(); },
      [this](std::string_view value) { return SetLinkTopic(value); });
  properties_.Add(
      "LinkItem", [this] { return link_item(); },
      [this](std::string_view value) { return SetLinkItem(value); });
  properties_.Add(
      "LinkMode", [this] { return std::to_string(link_mode()); },
      [this](std::string_view value) -> Status {
        // A fraction is rounded before the range check, so "1.4" is tried as mode 1. Text that is
        // no number returns ParseNumber's error and leaves the mode alone.
        Result<int64_t> parsed = ParseNumber(value);
        if (!parsed.ok())
          return parsed.error();
        return SetLinkMode(*parsed);
      });
  properties_.Add(
      "LinkTimeout", [this] { return std::to_string(link_timeout()); },
      [this](std::string_view value) -> Status {
        Result<int64_t> parsed = ParseNumber(value);
        if (!parsed.ok())
          return parsed.error();
        return SetLinkTimeout(*parsed);
      });
}

const std::string& TextBox::link_topic() const {
  return link_->topic();
}

Status TextBox::SetLinkTopic(std::string_view topic) {
  // The usability check comes first here and in the other setters and Link methods, so its error
  // wins over one about the value. The getters read link_ without it.
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  link_->SetTopic(topic);
  return Ok();
}

const std::string& TextBox::link_item() const {
  return link_->item();
}

Status TextBox::SetLinkItem(std::string_view item) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  return link_->SetItem(item);
}

int TextBox::link_mode() const {
  return static_cast<int>(link_->mode());
}

Status TextBox::SetLinkMode(int64_t mode) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Compared as 64-bit values before the cast to int; 4294967296 would otherwise narrow to 0 and
  // pass for a different mode.
  if (mode < static_cast<int64_t>(dde::LinkMode::kNone) ||
      mode > static_cast<int64_t>(dde::LinkMode::kNotify))
    return FormsRtError(kErrInvalidPropertyValue);
  return link_->SetMode(static_cast<int>(mode));
}

int TextBox::link_timeout() const {
  return link_->timeout();
}

Status TextBox::SetLinkTimeout(int64_t tenths) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Both ends are included: -32768 and 65535 are stored as given, 65536 is refused and the old
  // timeout stays.
  if (tenths < kLowestLinkTimeout || tenths > kHighestLinkTimeout)
    return FormsRtError(kErrInvalidPropertyValue);
  link_->SetTimeout(static_cast<int>(tenths));
  return Ok();
}

Status TextBox::LinkExecute(std::string_view command) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  return link_->Execute(command);
}

Status TextBox::LinkPoke() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Sends the text box's current text; the caller passes no value.
  return link_->Poke(text_);
}

Status TextBox::LinkRequest() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  return link_->Request();
}

// Reached through sink.set_text when the link delivers a value. That callback returns nothing, so
// an unusable text box drops the value instead of reporting an error.
void TextBox::ShowLinkedValue(const std::string& value) {
  if (!CheckUsable().ok())
    return;  // the form went away; the link ends with it
  AssignText(value);
}

void TextBox::OnUnloading() {
  // Goes to link_ directly instead of through SetLinkMode, whose CheckUsable could refuse the
  // change while the form is unloading.
  Status ended = link_->SetMode(static_cast<int>(dde::LinkMode::kNone));
  (void)ended.ok();  // ending a link cannot fail
}

}  // namespace nb::forms
