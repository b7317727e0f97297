// Context numbers of the program's help file (app/ui/help/nbostrel.hlp): the topic each window
// and dialog opens with F1 (its help context), and the topics they refer to. The help file's
// test checks that every number here names a topic of the file.
#pragma once

#include <cstdint>

namespace nb::ui {

inline constexpr uint32_t kHelpContents = 10;
inline constexpr uint32_t kHelpSettingUp = 20;
inline constexpr uint32_t kHelpCommandLine = 30;
inline constexpr uint32_t kHelpMainWindow = 100;
inline constexpr uint32_t kHelpDirectories = 200;
inline constexpr uint32_t kHelpSelectDirectory = 210;
inline constexpr uint32_t kHelpLocationTypes = 220;
inline constexpr uint32_t kHelpDocumentTypes = 300;
inline constexpr uint32_t kHelpNewDialogHandler = 310;
inline constexpr uint32_t kHelpFrequency = 400;
inline constexpr uint32_t kHelpDocumentSecurity = 500;
inline constexpr uint32_t kHelpHttpPassword = 510;
inline constexpr uint32_t kHelpLogViewer = 600;
inline constexpr uint32_t kHelpJobLog = 610;
inline constexpr uint32_t kHelpAbout = 700;
inline constexpr uint32_t kHelpStartExitMessages = 800;
inline constexpr uint32_t kHelpRunMessages = 810;
inline constexpr uint32_t kHelpStatusLine = 820;

}  // namespace nb::ui
