// desktopd's record of windows' contents (range 0x0A00): what a list, a check box or a picture
// box shows beyond its window record, published by the window's owner and read by automation
// and viewers; and text that automation sets in a window, carried to the owning process.
//
// Only the process that created a window publishes its content (others: access denied); every
// publication is checked against the bounds of protocol.h (invalid parameter). A content goes
// with its window: it is not answered once the window is gone, and it is forgotten when its
// owner disconnects or, lazily, when its window is destroyed.
#pragma once

#include <unordered_map>

#include "platform/desktop/server_modules.h"

namespace nb::desktop::server {

class ContentModule : public ServerModule {
 public:
  ContentModule(ServerContext& context, const WindowStation& station)
      : context_(context), station_(station) {}

  bool Owns(uint16_t type) const override { return InRange(type, 0x0A00); }
  void OnMessage(ClientConn& client, const Frame& frame) override;
  void OnClientGone(ClientConn& client) override;

 private:
  struct Entry {
    uint32_t client_id = 0;
    WindowContent content;
  };
  void Publish(ClientConn& client, const Frame& frame);
  void Read(ClientConn& client, const Frame& frame);
  void PostText(ClientConn& client, const Frame& frame);
  // The live entry of hwnd: its window exists and is still its publisher's.
  const Entry* Live(uint32_t hwnd) const;
  // Forgets the contents of windows that are gone, once the table has doubled since last time.
  void SweepIfGrown();

  ServerContext& context_;
  const WindowStation& station_;
  std::unordered_map<uint32_t, Entry> contents_;
  std::size_t swept_size_ = 0;
};

// Whether a content keeps to the bounds of protocol.h.
bool WithinContentBounds(const WindowContent& content);

}  // namespace nb::desktop::server
