// A text box's DDE link: its properties turned into a conversation and an advise link.
#include "platform/dde/text_box_link.h"

#include <utility>

namespace nb::dde {

TextBoxLink::TextBoxLink(Sink sink) : sink_(std::move(sink)) {}

TextBoxLink::~TextBoxLink() {
  EndLink();
}

// Asks the conversation as well as mode_, so a link whose partner has gone reads as none even
// before OnClosed has reset mode_.
LinkMode TextBoxLink::mode() const {
  if (conversation_ == nullptr || !conversation_->open())
    return LinkMode::kNone;
  return mode_;
}

// Only stores the topic; it is parsed and used when SetMode next starts a conversation. Setting
// the same topic again also ends an open link.
void TextBoxLink::SetTopic(std::string_view topic) {
  if (mode() != LinkMode::kNone)
    EndLink();
  topic_ = std::string(topic);
}

Status TextBoxLink::SetItem(std::string_view item) {
  const LinkMode current = mode();
  // Without a running advise there is nothing to move: the item is kept for a later SetMode,
  // Request or Poke.
  if (current != LinkMode::kAutomatic && current != LinkMode::kNotify) {
    item_ = std::string(item);
    return Ok();
  }
  if (!item_.empty())
    (void)conversation_->StopAdvise(item_);  // the link moves; an old one that lingers is harmless
  item_ = std::string(item);
  Status started = StartAdvise(current);
  if (!started.ok())
    EndLink();
  return started;
}

Status TextBoxLink::SetMode(int mode) {
  if (mode < 0 || mode > 3)
    return MakeRtError(kErrInvalidCall);
  const auto wanted = static_cast<LinkMode>(mode);
  if (wanted == LinkMode::kNone) {
    EndLink();
    return Ok();
  }
  const LinkMode current = this->mode();
  // Setting the mode it already has starts no second advise and passes on no value.
  if (current == wanted)
    return Ok();
  if (current == LinkMode::kNone) {
    EndLink();  // a conversation the partner ended
    const std::optional<LinkTopic> parsed = ParseLinkTopic(topic_);
    if (!parsed)
      return MakeRtError(kErrDdeNoPartner);
    Result<std::unique_ptr<Conversation>> opened =
        Conversation::Initiate(parsed->application, parsed->topic);
    if (!opened.ok())
      return opened.error();
    conversation_ = std::move(opened.value());
    // The handler holds a bare this, which works because the link cannot be copied and its
    // destructor drops the conversation.
    conversation_->SetClosedHandler([this] { OnClosed(); });
  } else if (!item_.empty() && current != LinkMode::kManual) {
    (void)conversation_->StopAdvise(item_);
  }
  // Set before the advise starts, because OnValue reads mode_ to choose between link_notify and
  // set_text.
  mode_ = wanted;
  Status started = StartAdvise(wanted);
  if (!started.ok())
    EndLink();
  return started;
}

Status TextBoxLink::StartAdvise(LinkMode mode) {
  // With no item the link is still open; a later SetItem starts the advise.
  if (mode == LinkMode::kManual || item_.empty())
    return Ok();
  Result<std::optional<std::string>> current = conversation_->Advise(
      item_, [this](const std::string&, const std::string& value) { OnValue(value); },
      mode == LinkMode::kAutomatic);
  if (!current.ok())
    return current.error();
  if (mode == LinkMode::kAutomatic && current->has_value()) {
    // Copied first: the box may end this link from its Change event.
    const auto set_text = sink_.set_text;
    if (set_text)
      set_text(**current);
  }
  return Ok();
}

// Works in each of the three open modes. On failure the sink is not called, so the shown text
// stays.
Status TextBoxLink::Request() {
  if (mode() == LinkMode::kNone)
    return MakeRtError(kErrInvalidCall);
  Result<std::string> value = conversation_->Request(item_);
  if (!value.ok())
    return value.error();
  const auto set_text = sink_.set_text;
  if (set_text)
    set_text(value.value());
  return Ok();
}

Status TextBoxLink::Execute(std::string_view command) {
  if (mode() == LinkMode::kNone)
    return MakeRtError(kErrInvalidCall);
  return conversation_->Execute(command, timeout_);
}

Status TextBoxLink::Poke(std::string_view value) {
  if (mode() == LinkMode::kNone)
    return MakeRtError(kErrInvalidCall);
  return conversation_->Poke(item_, value, timeout_);
}

// Topic and item are kept, so SetMode can link again with the same settings.
void TextBoxLink::EndLink() {
  conversation_.reset();  // terminates it
  mode_ = LinkMode::kNone;
}

void TextBoxLink::OnValue(const std::string& value) {
  // Copied first: the handler may destroy this link.
  if (mode_ == LinkMode::kNotify) {
    // On a notify link the value itself is dropped; the box fetches it with Request when it wants
    // it.
    const auto link_notify = sink_.link_notify;
    if (link_notify)
      link_notify();
    return;
  }
  const auto set_text = sink_.set_text;
  if (set_text)
    set_text(value);
}

void TextBoxLink::OnClosed() {
  // Ends the link before the sink is told, so link_close already sees mode none and may set a new
  // mode itself.
  EndLink();
  const auto link_close = sink_.link_close;
  if (link_close)
    link_close();
}

}  // namespace nb::dde
