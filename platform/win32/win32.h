/* The window-level API of the stand-in platform: windows, messages and the message loop, timers,
 * focus and activation, keys, global call-window-procedure hooks, the clipboard and idle
 * tracking, with the old platform's names, numbers and record layouts. Windows live on the
 * desktop (desktopd); window procedures run in the process that created the window.
 *
 * Behaviour kept, and choices made where the old platform leaves one:
 * - HWND values are the desktop's 32-bit handles; HHOOK values the desktop's hook ids.
 * - Class names compare case-insensitively (FindWindowA, RegisterClassA); captions exactly.
 * - Every process knows the system classes (Button, Static, Edit, ComboBox, ListBox, MDIClient,
 *   ScrollBar, #32770, ...) with DefWindowProcA as their procedure; RegisterClassA adds more.
 * - Queries (class, caption, style, parent, children, visibility) work on any window of the
 *   desktop; so do SetWindowLongA(GWL_STYLE/GWL_EXSTYLE/GWL_ID), ShowWindow, EnableWindow,
 *   BringWindowToTop, SetFocus and PostMessageA. DestroyWindow, SetWindowTextA and the window
 *   procedure belong to the owning process: for another process's window they fail with
 *   ERROR_ACCESS_DENIED. SendMessageA to another process's window answers WM_GETTEXT and
 *   WM_GETTEXTLENGTH from the desktop's record and fails (0, ERROR_ACCESS_DENIED) otherwise.
 * - Messages sent to a window (WM_NCCREATE, WM_CREATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS,
 *   WM_DESTROY, WM_NCDESTROY, and anything given to SendMessageA) pass through the call-window-
 *   procedure hooks first. Activation and focus changes made by the desktop are sent this way in
 *   the owning process: at once when the process itself caused them (inside SetFocus,
 *   CreateWindowExA, ShowWindow, ...), otherwise at its next GetMessageA/PeekMessageA.
 * - Key events arrive as WM_KEYDOWN (WM_SYSKEYDOWN while Alt is down without Ctrl), the WM_CHAR
 *   the key produces right behind it in the queue (the desktop makes it; TranslateMessage has
 *   nothing left to do and returns whether the key produced a character), and WM_KEYUP /
 *   WM_SYSKEYUP. A key counts as handled when the process next asks for a message.
 * - GetWindowTextA and GetClassNameA read the desktop's record (GetWindowTextA sends no
 *   WM_GETTEXT). GetFocus and GetActiveWindow answer for the whole desktop, whichever process
 *   owns the window.
 * - GetMessageA (and WaitForInput in pump.h) reports the process idle to the desktop when it is
 *   about to wait with nothing queued; NbWaitForProcessIdle asks for that state of another
 *   process.
 * - The API is the shared library nb_win32, one copy per process: a module loaded as a hook, or
 *   any library of the process, links it rather than carrying a copy of its own.
 * - Hooks: SetWindowsHookExA(WH_CALLWNDPROC, proc, module, 0) names the procedure by its module
 *   path and symbol (dladdr); every other process loads the module once (dlopen, its own copy of
 *   the module's data) and calls the procedure. Only absolute paths of regular files owned by the
 *   user or root and not writable by group or others are loaded; a module that does not load or
 *   lacks the procedure is skipped in that process. A hook on a procedure of the main program
 *   works in the installing process only. CallNextHookEx ignores its handle inside a hook
 *   procedure (other processes do not know it) and goes on with the next hook in the chain.
 * - GetWindowLongA cannot return a 64-bit procedure: GWL_WNDPROC and GWL_USERDATA are read and
 *   written with GetWindowLongPtrA/SetWindowLongPtrA (own windows only).
 * - Text set by automation (deskctl settext) arrives as kNbWmSetTextPosted (window_numbers.h),
 *   sent to the window procedure at the next GetMessageA/PeekMessageA with the text in lParam
 *   (valid during the call); DefWindowProcA sets the caption with it.
 * - The clipboard holds text only: NbSetClipboardText / NbGetClipboardText (no OpenClipboard).
 * - Failures set the last error (GetLastError): ERROR_INVALID_WINDOW_HANDLE 1400, ... and
 *   ERROR_NOT_CONNECTED 2250 when the process has no desktop.
 * - The API is used from one thread (the user-interface thread) per process.
 */
#ifndef NB_PLATFORM_WIN32_WIN32_H
#define NB_PLATFORM_WIN32_WIN32_H

#include <stdint.h>

#include "platform/base/system_errors.h"
#include "platform/base/window_numbers.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef int16_t SHORT;
typedef uint16_t ATOM;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef void* LPVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;

typedef struct nb_hwnd__* HWND;
typedef struct nb_hhook__* HHOOK;
typedef struct nb_hinstance__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct nb_hmenu__* HMENU;
typedef struct nb_hicon__* HICON;
typedef struct nb_hcursor__* HCURSOR;
typedef struct nb_hbrush__* HBRUSH;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define LOWORD(l) ((WORD)(((UINT_PTR)(l)) & 0xFFFF))
#define HIWORD(l) ((WORD)((((UINT_PTR)(l)) >> 16) & 0xFFFF))
#define MAKEWPARAM(lo, hi) ((WPARAM)(((UINT)(WORD)(lo)) | (((UINT)(WORD)(hi)) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)(((UINT)(WORD)(lo)) | (((UINT)(WORD)(hi)) << 16)))
/* An atom where a class name is expected (RegisterClassA returns one), and the test for a
 * value that is such an atom rather than a pointer to text (below 0x10000). */
#define MAKEINTATOM(atom) ((LPCSTR)(UINT_PTR)(WORD)(atom))
#define IS_INTRESOURCE(p) ((((UINT_PTR)(p)) >> 16) == 0)

/* ---- messages ---- */
#define WM_NULL (::nb::wnd::kWmNull)
#define WM_CREATE (::nb::wnd::kWmCreate)
#define WM_DESTROY (::nb::wnd::kWmDestroy)
#define WM_MOVE (::nb::wnd::kWmMove)
#define WM_SIZE (::nb::wnd::kWmSize)
#define WM_ACTIVATE (::nb::wnd::kWmActivate)
#define WM_SETFOCUS (::nb::wnd::kWmSetFocus)
#define WM_KILLFOCUS (::nb::wnd::kWmKillFocus)
#define WM_ENABLE (::nb::wnd::kWmEnable)
#define WM_SETTEXT (::nb::wnd::kWmSetText)
#define WM_GETTEXT (::nb::wnd::kWmGetText)
#define WM_GETTEXTLENGTH (::nb::wnd::kWmGetTextLength)
#define WM_PAINT (::nb::wnd::kWmPaint)
#define WM_CLOSE (::nb::wnd::kWmClose)
#define WM_QUIT (::nb::wnd::kWmQuit)
#define WM_SHOWWINDOW (::nb::wnd::kWmShowWindow)
#define WM_NCCREATE (::nb::wnd::kWmNcCreate)
#define WM_NCDESTROY (::nb::wnd::kWmNcDestroy)
#define WM_KEYDOWN (::nb::wnd::kWmKeyDown)
#define WM_KEYUP (::nb::wnd::kWmKeyUp)
#define WM_CHAR (::nb::wnd::kWmChar)
#define WM_SYSKEYDOWN (::nb::wnd::kWmSysKeyDown)
#define WM_SYSKEYUP (::nb::wnd::kWmSysKeyUp)
#define WM_SYSCHAR (::nb::wnd::kWmSysChar)
#define WM_INITDIALOG (::nb::wnd::kWmInitDialog)
#define WM_COMMAND (::nb::wnd::kWmCommand)
#define WM_SYSCOMMAND (::nb::wnd::kWmSysCommand)
#define WM_TIMER (::nb::wnd::kWmTimer)
#define WM_LBUTTONDBLCLK (::nb::wnd::kWmLButtonDblClk)
#define WM_USER (::nb::wnd::kWmUser)

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define BN_CLICKED (::nb::wnd::kBnClicked)
#define BM_CLICK (::nb::wnd::kBmClick)
#define BM_SETCHECK (::nb::wnd::kBmSetCheck)
#define CB_SETCURSEL (::nb::wnd::kCbSetCurSel)
#define LB_SETCURSEL (::nb::wnd::kLbSetCurSel)
#define MF_CHECKED (::nb::wnd::kMfChecked)
#define MF_SEPARATOR (::nb::wnd::kMfSeparator)

/* ---- styles ---- */
#define WS_OVERLAPPED (::nb::wnd::kWsOverlapped)
#define WS_POPUP (::nb::wnd::kWsPopup)
#define WS_CHILD (::nb::wnd::kWsChild)
#define WS_MINIMIZE (::nb::wnd::kWsMinimize)
#define WS_ICONIC WS_MINIMIZE
#define WS_VISIBLE (::nb::wnd::kWsVisible)
#define WS_DISABLED (::nb::wnd::kWsDisabled)
#define WS_CLIPSIBLINGS (::nb::wnd::kWsClipSiblings)
#define WS_CLIPCHILDREN (::nb::wnd::kWsClipChildren)
#define WS_MAXIMIZE (::nb::wnd::kWsMaximize)
#define WS_CAPTION (::nb::wnd::kWsCaption)
#define WS_BORDER (::nb::wnd::kWsBorder)
#define WS_DLGFRAME (::nb::wnd::kWsDialogFrame)
#define WS_VSCROLL (::nb::wnd::kWsVScroll)
#define WS_HSCROLL (::nb::wnd::kWsHScroll)
#define WS_SYSMENU (::nb::wnd::kWsSysMenu)
#define WS_THICKFRAME (::nb::wnd::kWsThickFrame)
#define WS_GROUP (::nb::wnd::kWsGroup)
#define WS_TABSTOP (::nb::wnd::kWsTabStop)
#define WS_MINIMIZEBOX (::nb::wnd::kWsMinimizeBox)
#define WS_MAXIMIZEBOX (::nb::wnd::kWsMaximizeBox)
#define WS_OVERLAPPEDWINDOW (::nb::wnd::kWsOverlappedWindow)
#define DS_SYSMODAL (::nb::wnd::kDsSysModal)
#define DS_MODALFRAME (::nb::wnd::kDsModalFrame)
#define DS_SETFOREGROUND (::nb::wnd::kDsSetForeground)
#define WS_EX_TOPMOST (::nb::wnd::kWsExTopmost)

#define GWL_WNDPROC ((int)::nb::wnd::kGwlWndProc)
#define GWL_HINSTANCE ((int)::nb::wnd::kGwlInstance)
#define GWL_HWNDPARENT ((int)::nb::wnd::kGwlParent)
#define GWL_ID ((int)::nb::wnd::kGwlId)
#define GWL_STYLE ((int)::nb::wnd::kGwlStyle)
#define GWL_EXSTYLE ((int)::nb::wnd::kGwlExStyle)
#define GWL_USERDATA ((int)::nb::wnd::kGwlUserData)

#define GW_HWNDFIRST ((int)::nb::wnd::kGwFirst)
#define GW_HWNDLAST ((int)::nb::wnd::kGwLast)
#define GW_HWNDNEXT ((int)::nb::wnd::kGwNext)
#define GW_HWNDPREV ((int)::nb::wnd::kGwPrevious)
#define GW_OWNER ((int)::nb::wnd::kGwOwner)
#define GW_CHILD ((int)::nb::wnd::kGwChild)

#define SW_HIDE ((int)::nb::wnd::kSwHide)
#define SW_SHOWNORMAL ((int)::nb::wnd::kSwShowNormal)
#define SW_NORMAL ((int)::nb::wnd::kSwShowNormal)
#define SW_SHOWMINIMIZED ((int)::nb::wnd::kSwShowMinimized)
#define SW_SHOWMAXIMIZED ((int)::nb::wnd::kSwShowMaximized)
#define SW_MAXIMIZE ((int)::nb::wnd::kSwShowMaximized)
#define SW_SHOWNOACTIVATE ((int)::nb::wnd::kSwShowNoActivate)
#define SW_SHOW ((int)::nb::wnd::kSwShow)
#define SW_MINIMIZE ((int)::nb::wnd::kSwMinimize)
#define SW_SHOWMINNOACTIVE ((int)::nb::wnd::kSwShowMinNoActive)
#define SW_SHOWNA ((int)::nb::wnd::kSwShowNa)
#define SW_RESTORE ((int)::nb::wnd::kSwRestore)
#define SW_SHOWDEFAULT ((int)::nb::wnd::kSwShowDefault)

#define CW_USEDEFAULT ((int)0x80000000)

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define WH_CALLWNDPROC 4
#define HC_ACTION 0

/* ---- virtual keys ---- */
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F16 0x7F
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91

/* ---- last errors ---- */
#define ERROR_SUCCESS (::nb::errors::kErrorSuccess)
#define ERROR_FILE_NOT_FOUND (::nb::errors::kErrorFileNotFound)
#define ERROR_ACCESS_DENIED (::nb::errors::kErrorAccessDenied)
#define ERROR_NOT_ENOUGH_MEMORY (::nb::errors::kErrorNotEnoughMemory)
#define ERROR_INVALID_PARAMETER (::nb::errors::kErrorInvalidParameter)
#define ERROR_MOD_NOT_FOUND (::nb::errors::kErrorModuleNotFound)
#define ERROR_PROC_NOT_FOUND (::nb::errors::kErrorProcedureNotFound)
#define ERROR_INVALID_WINDOW_HANDLE (::nb::errors::kErrorInvalidWindowHandle)
#define ERROR_INVALID_HOOK_HANDLE (::nb::errors::kErrorInvalidHookHandle)
#define ERROR_CANNOT_FIND_WND_CLASS (::nb::errors::kErrorCannotFindWindowClass)
#define ERROR_CLASS_ALREADY_EXISTS (::nb::errors::kErrorClassAlreadyExists)
#define ERROR_INVALID_INDEX (::nb::errors::kErrorInvalidIndex)
#define ERROR_INVALID_HOOK_FILTER (::nb::errors::kErrorInvalidHookFilter)
#define ERROR_HOOK_NEEDS_HMOD (::nb::errors::kErrorHookNeedsModule)
#define ERROR_TIMEOUT (::nb::errors::kErrorTimeout)
#define ERROR_NOT_CONNECTED (::nb::errors::kErrorNotConnected)

/* ---- records ---- */
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

/* Field order as the old platform has it: the reverse of the usual argument order. */
typedef struct tagCWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
} CWPSTRUCT;

/* CreateWindowExA's arguments in reverse. lpszClass is the class argument as given: it may be an
 * atom (MAKEINTATOM) and no text, so a hook procedure or WM_NCCREATE/WM_CREATE handler checks it
 * with IS_INTRESOURCE before reading it (GetClassNameA gives the name in either case). */
typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

/* ---- errors ---- */
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD code);

/* ---- classes and windows ---- */
/* A class of this process; its atom (0xC000 and up, unique among the process's classes), or 0:
 * ERROR_CLASS_ALREADY_EXISTS when the name is taken, ERROR_INVALID_PARAMETER when lpszClassName
 * is an atom (classes are registered by name here).
 * Wherever a class name is taken (CreateWindowExA, FindWindowA, FindWindowExA,
 * UnregisterClassA) an atom will do: one RegisterClassA returned in this process, or the number
 * of a "#<number>" class (MAKEINTATOM(32770) is the dialog class "#32770"). Other atoms fail
 * with ERROR_CANNOT_FIND_WND_CLASS: atoms are per process, not desktop-wide. */
ATOM WINAPI RegisterClassA(const WNDCLASSA* wc);
BOOL WINAPI UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
/* Sends WM_NCCREATE (through the hooks, before the desktop has the window: the style in the
 * creation record is the one the window gets), then WM_CREATE. NULL when WM_NCCREATE answers
 * FALSE, WM_CREATE answers -1, the class is unknown or the desktop refuses. A visible top-level
 * window is activated. */
HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param);
HWND WINAPI CreateWindowA(LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                          LPVOID param);
/* WM_DESTROY, then the owned windows and the children (each the same way), then WM_NCDESTROY
 * last; activation and focus move on. */
BOOL WINAPI DestroyWindow(HWND hwnd);
LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/* Top-level windows in z-order; NULL arguments match anything. */
HWND WINAPI FindWindowA(LPCSTR class_name, LPCSTR window_name);
/* Children of parent (NULL: top-level windows) after child_after. */
HWND WINAPI FindWindowExA(HWND parent, HWND child_after, LPCSTR class_name, LPCSTR window_name);
/* The length copied, without the NUL (text cut to size-1); 0 on failure. */
int WINAPI GetClassNameA(HWND hwnd, LPSTR buffer, int size);
int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
int WINAPI GetWindowTextLengthA(HWND hwnd);
BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text);
LONG WINAPI GetWindowLongA(HWND hwnd, int index);
LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
HWND WINAPI GetWindow(HWND hwnd, UINT relation);
/* The parent of a child window, the owner of a popup, NULL otherwise. */
HWND WINAPI GetParent(HWND hwnd);
HWND WINAPI GetDlgItem(HWND dialog, int control_id);
int WINAPI GetDlgCtrlID(HWND hwnd);
DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);
BOOL WINAPI IsWindow(HWND hwnd);
/* The window and all its ancestors have WS_VISIBLE. */
BOOL WINAPI IsWindowVisible(HWND hwnd);
BOOL WINAPI IsWindowEnabled(HWND hwnd);
BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable);
BOOL WINAPI IsIconic(HWND hwnd);
/* Whether the window was visible before. */
BOOL WINAPI ShowWindow(HWND hwnd, int command);
BOOL WINAPI BringWindowToTop(HWND hwnd);
BOOL WINAPI SetForegroundWindow(HWND hwnd);
HWND WINAPI SetActiveWindow(HWND hwnd);
HWND WINAPI GetForegroundWindow(void);
HWND WINAPI GetActiveWindow(void);
/* Activates hwnd's top-level window and focuses hwnd; returns the window that had the focus. */
HWND WINAPI SetFocus(HWND hwnd);
HWND WINAPI GetFocus(void);
BOOL WINAPI GetWindowRect(HWND hwnd, RECT* rect);
BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
/* Top-level windows in z-order, until proc answers FALSE. */
BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam);
/* Every descendant of parent, depth first in child order; no parent: as EnumWindows. */
BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);

/* ---- messages ---- */
/* Any window of the desktop; NULL posts to this process's own queue. */
BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/* >0 a message, 0 WM_QUIT, -1 an error (an invalid window filter; nothing left to wait for). */
BOOL WINAPI GetMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL WINAPI PeekMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
void WINAPI PostQuitMessage(int exit_code);
/* Waits until a message is queued. */
BOOL WINAPI WaitMessage(void);

/* ---- timers (monotonic clock) ---- */
UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id);
/* Milliseconds of the monotonic clock. */
DWORD WINAPI GetTickCount(void);

/* ---- hooks ---- */
/* WH_CALLWNDPROC with thread 0 only (ERROR_INVALID_HOOK_FILTER otherwise). */
HHOOK WINAPI SetWindowsHookExA(int hook_type, HOOKPROC proc, HINSTANCE module, DWORD thread_id);
LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);

/* ---- keys ---- */
/* High bit (0x8000) set while the key is down on the desktop. */
SHORT WINAPI GetAsyncKeyState(int vk);

/* ---- desktop extensions (no old-platform equivalent) ---- */
typedef struct tagNB_KEY_EVENT {
  WORD vk;
  BYTE down;      /* 1 key down, 0 key up */
  BYTE character; /* the character a key-down produces (WM_CHAR), 0 for none */
} NB_KEY_EVENT;

/* Queues key events for the focused window of the desktop, in order. With wait, returns once
 * every event has been handled (pumping this process's messages meanwhile); FALSE with
 * ERROR_TIMEOUT when one was given up because the window's process did not answer in time.
 * A key-down stays down until this process's key-up for it, NbReleaseKeys, or its exit. */
BOOL WINAPI NbSendKeyEvents(const NB_KEY_EVENT* events, UINT count, BOOL wait);
/* Lets go of every key this process's key events left down, after those it has queued. */
BOOL WINAPI NbReleaseKeys(void);
/* Holds a key down for GetAsyncKeyState until released (or this process goes). */
BOOL WINAPI NbHoldKey(int vk, BOOL down);

BOOL WINAPI NbSetClipboardText(LPCSTR text);
/* The clipboard's text (cut to size-1), its length; -1 when the clipboard holds no text. */
int WINAPI NbGetClipboardText(LPSTR buffer, int size);

#define NB_IDLE_READY 0
#define NB_IDLE_TIMEOUT 1
#define NB_IDLE_NO_PROCESS 2
/* Waits until process_id waits for input with nothing queued. With wait_for_connect a process
 * that has not connected yet is waited for too. -1 when this process has no desktop. */
int WINAPI NbWaitForProcessIdle(DWORD process_id, DWORD timeout_ms, BOOL wait_for_connect);

#ifdef __cplusplus
}
#endif

/* MessageBoxA and its values. */
#include "platform/win32/message_box.h"

#endif
