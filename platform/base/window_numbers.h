// The old platform's window numbers that more than one component needs: message numbers, style
// bits, GetWindowLong indices, GetWindow relations and ShowWindow commands, each defined here once.
// win32.h gives them their old names; the desktop server and tools use these.
#pragma once

#include <cstdint>

namespace nb::wnd {

// Messages.
inline constexpr uint32_t kWmNull = 0x0000;
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmMove = 0x0003;
inline constexpr uint32_t kWmSize = 0x0005;
inline constexpr uint32_t kWmActivate = 0x0006;
inline constexpr uint32_t kWmSetFocus = 0x0007;
inline constexpr uint32_t kWmKillFocus = 0x0008;
inline constexpr uint32_t kWmEnable = 0x000A;
inline constexpr uint32_t kWmSetText = 0x000C;
inline constexpr uint32_t kWmGetText = 0x000D;
inline constexpr uint32_t kWmGetTextLength = 0x000E;
inline constexpr uint32_t kWmPaint = 0x000F;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmShowWindow = 0x0018;
inline constexpr uint32_t kWmNcCreate = 0x0081;
inline constexpr uint32_t kWmNcDestroy = 0x0082;
inline constexpr uint32_t kWmKeyDown = 0x0100;
inline constexpr uint32_t kWmKeyUp = 0x0101;
inline constexpr uint32_t kWmChar = 0x0102;
inline constexpr uint32_t kWmSysKeyDown = 0x0104;
inline constexpr uint32_t kWmSysKeyUp = 0x0105;
inline constexpr uint32_t kWmSysChar = 0x0106;
inline constexpr uint32_t kWmInitDialog = 0x0110;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr uint32_t kWmTimer = 0x0113;
inline constexpr uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t kBmClick = 0x00F5;      // a button: be clicked
inline constexpr uint32_t kBnClicked = 0;         // WM_COMMAND's notification: a button was clicked
inline constexpr uint32_t kBmSetCheck = 0x00F1;   // a check box or option button: wParam state
inline constexpr uint32_t kCbSetCurSel = 0x014E;  // a combo box: select item wParam
inline constexpr uint32_t kLbSetCurSel = 0x0186;  // a list box: select item wParam
// The desktop's own: automation sets a window's text in the owning process (lParam: the text,
// valid during the call), sent to the window procedure; the default procedure sets the caption.
inline constexpr uint32_t kNbWmSetTextPosted = 0x03F0;
// The forms runtime's own: a control publishes its changed content (posted to itself).
inline constexpr uint32_t kNbWmPublishContent = 0x03F1;
// Menu items' records (class "#32768"): state bits in the style.
inline constexpr uint32_t kMfChecked = 0x0008;
inline constexpr uint32_t kMfSeparator = 0x0800;

// Message boxes: the buttons, icon, default button and modality of a box's style, and its answers
// (the standard button identifiers, also the control ids of a dialog's buttons).
inline constexpr uint32_t kMbOk = 0x00000000u;
inline constexpr uint32_t kMbOkCancel = 0x00000001u;
inline constexpr uint32_t kMbAbortRetryIgnore = 0x00000002u;
inline constexpr uint32_t kMbYesNoCancel = 0x00000003u;
inline constexpr uint32_t kMbYesNo = 0x00000004u;
inline constexpr uint32_t kMbRetryCancel = 0x00000005u;
inline constexpr uint32_t kMbCancelTryContinue = 0x00000006u;
inline constexpr uint32_t kMbTypeMask = 0x0000000Fu;
inline constexpr uint32_t kMbIconHand = 0x00000010u;
inline constexpr uint32_t kMbIconQuestion = 0x00000020u;
inline constexpr uint32_t kMbIconExclamation = 0x00000030u;
inline constexpr uint32_t kMbIconAsterisk = 0x00000040u;
inline constexpr uint32_t kMbUserIcon = 0x00000080u;
inline constexpr uint32_t kMbIconMask = 0x000000F0u;
inline constexpr uint32_t kMbDefButton1 = 0x00000000u;
inline constexpr uint32_t kMbDefButton2 = 0x00000100u;
inline constexpr uint32_t kMbDefButton3 = 0x00000200u;
inline constexpr uint32_t kMbDefButton4 = 0x00000300u;
inline constexpr uint32_t kMbDefMask = 0x00000F00u;
inline constexpr uint32_t kMbApplModal = 0x00000000u;
inline constexpr uint32_t kMbSystemModal = 0x00001000u;
inline constexpr uint32_t kMbTaskModal = 0x00002000u;
inline constexpr uint32_t kMbModeMask = 0x00003000u;
inline constexpr uint32_t kMbHelp = 0x00004000u;
inline constexpr uint32_t kMbSetForeground = 0x00010000u;
inline constexpr uint32_t kMbTopmost = 0x00040000u;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kIdTryAgain = 10;
inline constexpr int kIdContinue = 11;

// Style bits.
inline constexpr uint32_t kWsOverlapped = 0x00000000u;
inline constexpr uint32_t kWsPopup = 0x80000000u;
inline constexpr uint32_t kWsChild = 0x40000000u;
inline constexpr uint32_t kWsMinimize = 0x20000000u;
inline constexpr uint32_t kWsVisible = 0x10000000u;
inline constexpr uint32_t kWsDisabled = 0x08000000u;
inline constexpr uint32_t kWsClipSiblings = 0x04000000u;
inline constexpr uint32_t kWsClipChildren = 0x02000000u;
inline constexpr uint32_t kWsMaximize = 0x01000000u;
inline constexpr uint32_t kWsCaption = 0x00C00000u;
inline constexpr uint32_t kWsBorder = 0x00800000u;
inline constexpr uint32_t kWsDialogFrame = 0x00400000u;
inline constexpr uint32_t kWsVScroll = 0x00200000u;
inline constexpr uint32_t kWsHScroll = 0x00100000u;
inline constexpr uint32_t kWsSysMenu = 0x00080000u;
inline constexpr uint32_t kWsThickFrame = 0x00040000u;
inline constexpr uint32_t kWsGroup = 0x00020000u;
inline constexpr uint32_t kWsTabStop = 0x00010000u;
inline constexpr uint32_t kWsMinimizeBox = 0x00020000u;
inline constexpr uint32_t kWsMaximizeBox = 0x00010000u;
inline constexpr uint32_t kWsOverlappedWindow =
    kWsOverlapped | kWsCaption | kWsSysMenu | kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox;
inline constexpr uint32_t kDsSysModal = 0x00000002u;
inline constexpr uint32_t kDsModalFrame = 0x00000080u;
inline constexpr uint32_t kDsSetForeground = 0x00000200u;
inline constexpr uint32_t kWsExTopmost = 0x00000008u;

// GetWindowLong indices.
inline constexpr int32_t kGwlWndProc = -4;
inline constexpr int32_t kGwlInstance = -6;
inline constexpr int32_t kGwlParent = -8;
inline constexpr int32_t kGwlId = -12;
inline constexpr int32_t kGwlStyle = -16;
inline constexpr int32_t kGwlExStyle = -20;
inline constexpr int32_t kGwlUserData = -21;

// GetWindow relations.
inline constexpr uint32_t kGwFirst = 0;
inline constexpr uint32_t kGwLast = 1;
inline constexpr uint32_t kGwNext = 2;
inline constexpr uint32_t kGwPrevious = 3;
inline constexpr uint32_t kGwOwner = 4;
inline constexpr uint32_t kGwChild = 5;

// ShowWindow commands.
inline constexpr uint32_t kSwHide = 0;
inline constexpr uint32_t kSwShowNormal = 1;
inline constexpr uint32_t kSwShowMinimized = 2;
inline constexpr uint32_t kSwShowMaximized = 3;
inline constexpr uint32_t kSwShowNoActivate = 4;
inline constexpr uint32_t kSwShow = 5;
inline constexpr uint32_t kSwMinimize = 6;
inline constexpr uint32_t kSwShowMinNoActive = 7;
inline constexpr uint32_t kSwShowNa = 8;
inline constexpr uint32_t kSwRestore = 9;
inline constexpr uint32_t kSwShowDefault = 10;

}  // namespace nb::wnd
