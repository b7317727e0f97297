// desktopd's record of windows' contents and automation's posted text (content_module.h).
#include "platform/desktop/content_module.h"

namespace nb::desktop::server {

// Applies the same limits that ClipContent cuts to, for clients that send without clipping. Counts
// are tested first, so the loop runs over a bounded number of lines; a total of exactly
// kMaxContentBytes still passes.
bool WithinContentBounds(const WindowContent& content) {
  if (content.items.size() > kMaxContentItems || content.drawing.size() > kMaxDrawingLines)
    return false;
  std::size_t total = 0;
  for (const std::vector<std::string>* lines : {&content.items, &content.drawing}) {
    for (const std::string& line : *lines) {
      if (line.size() > kMaxContentLine)
        return false;
      total += line.size();
    }
  }
  return total <= kMaxContentBytes && content.kind <= kContentDrawing;
}

void ContentModule::OnMessage(ClientConn& client, const Frame& frame) {
  switch (frame.type) {
    case kPublishContent:
      Publish(client, frame);
      return;
    case kGetContent:
      Read(client, frame);
      return;
    case kPostText:
      PostText(client, frame);
      return;
    default:
      context_.Drop(client, "unknown content message type " + std::to_string(frame.type));
  }
}

void ContentModule::Publish(ClientConn& client, const Frame& frame) {
  std::optional<PublishContentRequest> request =
      context_.Decode<PublishContentRequest>(client, frame);
  if (!request)
    return;
  const WindowRecord* window = station_.Find(request->content.hwnd);
  if (window == nullptr) {
    context_.ReplyError(client, frame, kInvalidWindow);
    return;
  }
  // Ownership is tested before the bounds, so a process publishing for another's window gets
  // access denied whatever the content is.
  if (window->client_id != client.id) {
    context_.ReplyError(client, frame, kAccessDenied);
    return;
  }
  if (!WithinContentBounds(request->content)) {
    context_.ReplyError(client, frame, kInvalidParameter);
    return;
  }
  // Read before the content is moved into the entry, so the later steps need nothing from a
  // moved-from object.
  const uint32_t hwnd = request->content.hwnd;
  // A new publication replaces the whole earlier one. The publisher's id is stored with it so that
  // Live can tell when the handle has passed to another client.
  contents_[hwnd] = Entry{client.id, std::move(request->content)};
  SweepIfGrown();
  context_.ReplyOk(client, frame, Empty{});
}

void ContentModule::Read(ClientConn& client, const Frame& frame) {
  std::optional<GetContentRequest> request = context_.Decode<GetContentRequest>(client, frame);
  if (!request)
    return;
  // A missing window is an error, while a window with nothing published gets a successful reply
  // with has_content false.
  if (station_.Find(request->hwnd) == nullptr) {
    context_.ReplyError(client, frame, kInvalidWindow);
    return;
  }
  ContentReply reply;
  if (const Entry* entry = Live(request->hwnd)) {
    reply.has_content = true;
    reply.content = entry->content;
  } else {
    reply.content.hwnd = request->hwnd;
  }
  context_.ReplyOk(client, frame, reply);
}

// Unlike Publish, this accepts any client's request for any existing window. The OK reply does not
// wait for the owner to act on the text.
void ContentModule::PostText(ClientConn& client, const Frame& frame) {
  std::optional<PostTextRequest> request = context_.Decode<PostTextRequest>(client, frame);
  if (!request)
    return;
  const WindowRecord* window = station_.Find(request->hwnd);
  if (window == nullptr) {
    context_.ReplyError(client, frame, kInvalidWindow);
    return;
  }
  if (request->text.size() > kMaxPostedText) {
    context_.ReplyError(client, frame, kInvalidParameter);
    return;
  }
  // The owner is looked up before the reply: the client may be the owner itself.
  if (ClientConn* owner = context_.FindClient(window->client_id))
    context_.Send(*owner, PostedTextEvent{request->hwnd, std::move(request->text)});
  context_.ReplyOk(client, frame, Empty{});
}

// Entries are not removed at the moment a window is destroyed, so each lookup checks the station
// again. Comparing client ids keeps one process's content from being shown for a handle that now
// belongs to another.
const ContentModule::Entry* ContentModule::Live(uint32_t hwnd) const {
  auto found = contents_.find(hwnd);
  if (found == contents_.end())
    return nullptr;
  const WindowRecord* window = station_.Find(hwnd);
  if (window == nullptr || window->client_id != found->second.client_id)
    return nullptr;
  return &found->second;
}

// Sweeping only after the table has doubled keeps the cost per publication low. The first sweep
// comes at 64 entries; if 50 survive, the next comes at 100, and if 20 survive, at 64 again.
void ContentModule::SweepIfGrown() {
  if (contents_.size() < 64 || contents_.size() < 2 * swept_size_)
    return;
  for (auto at = contents_.begin(); at != contents_.end();) {
    if (Live(at->first) == nullptr)
      at = contents_.erase(at);
    else
      ++at;
  }
  swept_size_ = contents_.size();
}

// Matches on the stored publisher id and not on the station, so it works whether or not the
// client's windows have already been removed there.
void ContentModule::OnClientGone(ClientConn& client) {
  for (auto at = contents_.begin(); at != contents_.end();) {
    if (at->second.client_id == client.id)
      at = contents_.erase(at);
    else
      ++at;
  }
}

}  // namespace nb::desktop::server
