// desktopd's unattended answer (desktopd --auto-ok SECONDS): a dialog that offers only an OK
// button is answered by the desktop once it has been on show for the delay, and the server logs
// one line naming it. Dialogs that ask a question (any other button) always wait for an answer.
//
// "Offers only an OK button": a visible top-level window of class "#32770" that is a plain
// message box: its children are at most one icon ("Static" captioned "#..."), at most one text
// ("Static") and exactly one visible "Button" captioned "OK" (any case) with identifier 1 (IDOK),
// none with children of its own. Any other control (an edit field, a list, a second button,
// a button "Proceed" that happens to be IDOK) leaves the dialog to a person. The answer is what a
// click on that button makes: WM_COMMAND (identifier 1, BN_CLICKED, the button's handle) posted to
// the dialog's owner. A dialog is answered once; one that stays up is left alone after that. The
// dialogs are looked for every kScanPeriod, so the delay is kept to within that.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "platform/desktop/server_modules.h"

namespace nb::desktop::server {

class AutoOkModule : public ServerModule {
 public:
  static constexpr std::chrono::milliseconds kScanPeriod{50};

  AutoOkModule(ServerContext& context, const WindowStation& station,
               std::chrono::milliseconds delay);

  bool Owns(uint16_t type) const override { return false; }
  void OnMessage(ClientConn& client, const Frame& frame) override {}

 private:
  void Scan();
  // The dialog's only button when it offers nothing but OK.
  std::optional<uint32_t> OnlyOkButton(const WindowRecord& window) const;
  void Answer(const WindowRecord& dialog, uint32_t button);

  ServerContext& context_;
  const WindowStation& station_;
  std::chrono::milliseconds delay_;
  std::map<uint32_t, Clock::time_point> showing_;  // dialog -> first seen offering only OK
  std::set<uint32_t> answered_;
};

}  // namespace nb::desktop::server
