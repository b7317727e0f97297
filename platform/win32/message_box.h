/* Message boxes of the window-level API: MessageBoxA with the old platform's type values and
 * answers, shown as a dialog of the desktop that automation can read and answer.
 *
 * The box is a top-level window of class "#32770" titled by the caption ("Error" when it is
 * NULL), owned by `owner`'s top-level window (none when owner is NULL), with these children in
 * this order:
 *   - for an icon, a "Static" of style SS_ICON, identifier 20, whose text names the icon as the
 *     old platform's resource names do: "#32513" stop, "#32514" question, "#32515" exclamation,
 *     "#32516" information;
 *   - a "Static" holding the text, identifier 0xFFFF;
 *   - the buttons, left to right, "Button" windows captioned and numbered
 *       OK 1 "OK", Cancel 2 "Cancel", Abort 3 "&Abort", Retry 4 "&Retry", Ignore 5 "&Ignore",
 *       Yes 6 "&Yes", No 7 "&No", Try Again 10 "&Try Again", Continue 11 "&Continue";
 *     the default button (MB_DEFBUTTON1..4, the first when the number is past the last button)
 *     has style BS_DEFPUSHBUTTON, the others BS_PUSHBUTTON, and gets the focus.
 * The box is made visible only once its buttons exist (hooks that answer a dialog when it is
 * activated find them). Its style is WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, with
 * DS_SYSMODAL and WS_EX_TOPMOST for MB_SYSTEMMODAL (a hook may take the bit away at creation),
 * WS_EX_TOPMOST for MB_TOPMOST, and NB_DS_TASKMODAL, this platform's mark, for MB_TASKMODAL.
 * MB_HELP adds no Help button here.
 *
 * While the box is up, MessageBoxA runs a nested message loop: posted messages, timers, sent
 * notices and other subjects' desktop events (DDE) are dispatched as in the outer loop; key
 * input meant for any other window of this process is dropped (the desktop is told it was
 * handled). The owner's top-level window, and for MB_TASKMODAL every enabled top-level window of
 * this process, is disabled until the box goes, then enabled again before the box is destroyed
 * so that activation returns to it. Windows of other processes are not affected.
 *
 * The answer is the identifier of the button chosen by:
 *   - a click: BM_CLICK on a button, or WM_COMMAND with the button's identifier posted to the box
 *     (from any process: automation, the desktop's unattended answer, a hook);
 *   - Enter: the focused button (the default button unless Tab or the arrows moved the focus);
 *     Space on a focused button; Tab, Shift+Tab and the arrow keys move the focus among buttons;
 *   - Esc, WM_CLOSE, or WM_COMMAND IDCANCEL: Cancel when the box has it, OK for an OK-only box,
 *     nothing otherwise (Abort/Retry/Ignore and Yes/No boxes must be answered by a button);
 *   - the letter after "&" in a button's caption, with Alt or alone (case ignored).
 * 0 on failure, with the last error set: ERROR_NOT_CONNECTED without a desktop,
 * ERROR_INVALID_WINDOW_HANDLE for an owner that is no window, ERROR_INVALID_PARAMETER for an
 * unknown button set; also 0 when the box is destroyed before it is answered (its owner
 * destroyed from a timer, say), when the desktop goes away while the box is up
 * (ERROR_NOT_CONNECTED) or WM_QUIT arrives (the quit is posted again for the outer loop). The box
 * is created with the process's "#32770" class, so a procedure the process registered for that
 * class sees its creation messages; the box's own procedure takes over right after.
 */
#ifndef NB_PLATFORM_WIN32_MESSAGE_BOX_H
#define NB_PLATFORM_WIN32_MESSAGE_BOX_H

#include "platform/win32/win32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- buttons ---- */
#define MB_OK (::nb::wnd::kMbOk)
#define MB_OKCANCEL (::nb::wnd::kMbOkCancel)
#define MB_ABORTRETRYIGNORE (::nb::wnd::kMbAbortRetryIgnore)
#define MB_YESNOCANCEL (::nb::wnd::kMbYesNoCancel)
#define MB_YESNO (::nb::wnd::kMbYesNo)
#define MB_RETRYCANCEL (::nb::wnd::kMbRetryCancel)
#define MB_CANCELTRYCONTINUE (::nb::wnd::kMbCancelTryContinue)
#define MB_TYPEMASK (::nb::wnd::kMbTypeMask)
/* ---- icons ---- */
#define MB_ICONHAND (::nb::wnd::kMbIconHand)
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION (::nb::wnd::kMbIconQuestion)
#define MB_ICONEXCLAMATION (::nb::wnd::kMbIconExclamation)
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK (::nb::wnd::kMbIconAsterisk)
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_USERICON (::nb::wnd::kMbUserIcon)
#define MB_ICONMASK (::nb::wnd::kMbIconMask)
/* ---- default button ---- */
#define MB_DEFBUTTON1 (::nb::wnd::kMbDefButton1)
#define MB_DEFBUTTON2 (::nb::wnd::kMbDefButton2)
#define MB_DEFBUTTON3 (::nb::wnd::kMbDefButton3)
#define MB_DEFBUTTON4 (::nb::wnd::kMbDefButton4)
#define MB_DEFMASK (::nb::wnd::kMbDefMask)
/* ---- modality and the rest ---- */
#define MB_APPLMODAL (::nb::wnd::kMbApplModal)
#define MB_SYSTEMMODAL (::nb::wnd::kMbSystemModal)
#define MB_TASKMODAL (::nb::wnd::kMbTaskModal)
#define MB_MODEMASK (::nb::wnd::kMbModeMask)
#define MB_HELP (::nb::wnd::kMbHelp)
#define MB_SETFOREGROUND (::nb::wnd::kMbSetForeground)
#define MB_TOPMOST (::nb::wnd::kMbTopmost)

/* ---- answers ---- */
#define IDOK (::nb::wnd::kIdOk)
#define IDCANCEL (::nb::wnd::kIdCancel)
#define IDABORT (::nb::wnd::kIdAbort)
#define IDRETRY (::nb::wnd::kIdRetry)
#define IDIGNORE (::nb::wnd::kIdIgnore)
#define IDYES (::nb::wnd::kIdYes)
#define IDNO (::nb::wnd::kIdNo)
#define IDTRYAGAIN (::nb::wnd::kIdTryAgain)
#define IDCONTINUE (::nb::wnd::kIdContinue)

/* ---- control styles the box uses ---- */
#ifndef BS_PUSHBUTTON
#define BS_PUSHBUTTON 0x00000000u
#endif
#ifndef BS_DEFPUSHBUTTON
#define BS_DEFPUSHBUTTON 0x00000001u
#endif
#ifndef SS_LEFT
#define SS_LEFT 0x00000000u
#endif
#ifndef SS_ICON
#define SS_ICON 0x00000003u
#endif
/* The mark of a task-modal box in its style (0x20 is otherwise unused by dialogs here). */
#define NB_DS_TASKMODAL 0x00000020u

/* Identifiers of the box's static controls. */
#define NB_MB_ICON_ID 20
#define NB_MB_TEXT_ID 0xFFFF

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

#ifdef __cplusplus
}
#endif

#endif
