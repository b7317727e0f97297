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
 * - The clipboard holds text only: NbSetClipboardText / NbGetClipboardText (no OpenClipboard).
 * - Failures set the last error (GetLastError): ERROR_INVALID_WINDOW_HANDLE 1400, ... and
 *   ERROR_NOT_CONNECTED 2250 when the process has no desktop.
 * - The API is used from one thread (the user-interface thread) per process.
 */
#ifndef NB_PLATFORM_WIN32_WIN32_H
#define NB_PLATFORM_WIN32_WIN32_H

#include <stdint.h>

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
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_USER 0x0400

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define BN_CLICKED 0
#define BM_CLICK 0x00F5

/* ---- styles ---- */
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_ICONIC WS_MINIMIZE
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define DS_SYSMODAL 0x00000002u
#define DS_MODALFRAME 0x00000080u
#define DS_SETFOREGROUND 0x00000200u
#define WS_EX_TOPMOST 0x00000008u

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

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
#define ERROR_SUCCESS 0
#define ERROR_ACCESS_DENIED 5
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_INVALID_HOOK_HANDLE 1404
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_INVALID_INDEX 1413
#define ERROR_INVALID_HOOK_FILTER 1426
#define ERROR_HOOK_NEEDS_HMOD 1428
#define ERROR_TIMEOUT 1460
#define ERROR_NOT_CONNECTED 2250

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
 * every event has been handled (pumping this process's messages meanwhile). */
BOOL WINAPI NbSendKeyEvents(const NB_KEY_EVENT* events, UINT count, BOOL wait);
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
