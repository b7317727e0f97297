// The destination end of a text box's DDE link, driven the way the forms runtime's properties
// and methods drive it: LinkTopic ("application|topic"), LinkItem, LinkTimeout (tenths of a
// second), LinkMode (0 none, 1 automatic, 2 manual, 3 notify), LinkRequest, LinkExecute and
// LinkPoke.
//
// The runtime gives it a sink: set_text (set the box's Text and fire Change) for each value of
// an automatic link and for each LinkRequest; link_notify for a change on a notify link;
// link_close when the partner ends the link (the mode is back to none by then). The sink runs
// from the message loop (see dde.h), and for the first value also from within SetMode. Every
// value is passed on, also one equal to the text already shown; whether Change fires then is
// the text box's rule.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/dde/dde.h"

namespace nb::dde {

enum class LinkMode : int { kNone = 0, kAutomatic = 1, kManual = 2, kNotify = 3 };

class TextBoxLink {
 public:
  struct Sink {
    std::function<void(const std::string& text)> set_text;
    std::function<void()> link_notify;
    std::function<void()> link_close;
  };

  explicit TextBoxLink(Sink sink);
  ~TextBoxLink();
  TextBoxLink(const TextBoxLink&) = delete;
  TextBoxLink& operator=(const TextBoxLink&) = delete;

  const std::string& topic() const { return topic_; }
  // A new topic ends an open link (the mode becomes none).
  void SetTopic(std::string_view topic);
  const std::string& item() const { return item_; }
  // On an automatic or notify link the advise moves to the new item (error: the link ends).
  Status SetItem(std::string_view item);
  int timeout() const { return timeout_; }
  void SetTimeout(int tenths) { timeout_ = tenths; }

  LinkMode mode() const;
  // 0 ends the link. 1, 2, 3 from none initiate on the topic (282 when nobody answers, the
  // mode stays none); 1 and 3 then start an advise link on the item (if one is set), and 1
  // passes the item's current value to set_text. Between 1, 2 and 3 the conversation stays and
  // only the advise link changes. Other values: error 5.
  Status SetMode(int mode);

  // LinkRequest: the item's current value to set_text (285 when the server has none).
  Status Request();
  // LinkExecute, waiting at most the link time-out (285 refused, 286 time-out, 287 Esc).
  Status Execute(std::string_view command);
  // LinkPoke: value sent for the item, waiting at most the link time-out (285 refused, 286
  // time-out, 287 Esc; 5 without an item).
  Status Poke(std::string_view value);

 private:
  Status StartAdvise(LinkMode mode);
  void EndLink();
  void OnValue(const std::string& value);
  void OnClosed();

  Sink sink_;
  std::string topic_;
  std::string item_;
  int timeout_ = kDefaultLinkTimeout;
  LinkMode mode_ = LinkMode::kNone;
  std::unique_ptr<Conversation> conversation_;
};

}  // namespace nb::dde
