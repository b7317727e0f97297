/* The help engine of the window-level API: WinHelpA with the old platform's commands, shown by
 * the help viewer (nbhelp), a program of the desktop with one top-level window.
 *
 * Help files are ours (help_file.h: text with topics, context numbers and keywords), named as
 * the old call named them: a drive path (a relative one lies below the current directory),
 * looked up without regard to case; a ">window" suffix (a secondary window) is ignored.
 *
 * The call starts the viewer, directly and never through a shell (platform/process), or reuses
 * the viewer already running on this desktop, found by its window class NB_HELP_VIEWER_CLASS.
 * The viewer program is NB_HELP_VIEWER (an absolute host path) when that variable is set, else
 * "nbhelp" searched as a bare program name is (the caller's program folder first). What to show
 * goes to the viewer as a request file in the user's private folder <world>/help (mode 0700,
 * ours, refused otherwise; written to a temporary name and renamed into place): its name is
 * given to a new viewer as arguments (--request PID SEQUENCE) and to a running one by posting
 * NB_WM_HELP_REQUEST (wParam PID, lParam SEQUENCE) to its window. The viewer reads and removes
 * the file; it takes names only of that form, so a posted message cannot point it elsewhere.
 * A viewer that starts removes records older than ten minutes (hand-offs to a viewer that went
 * before it took them).
 * A call that starts the viewer returns once the viewer waits for input (at most 10 s), so that
 * a second call finds its window.
 *
 * The viewer's window, class NB_HELP_VIEWER_CLASS, caption "<file title> - Help", holds these
 * children, which automation reads by identifier:
 *   NB_HELP_ID_TITLE    "Static"  the topic's title
 *   NB_HELP_ID_TEXT     "Edit"    the topic's text (read-only, multi-line, lines joined CR LF)
 *   NB_HELP_ID_STATUS   "Static"  the last search: "3 topics match "dir"", "No topic matches
 *                                 "x"", empty when the last request was no search
 *   NB_HELP_ID_MATCHES  "ListBox" the topics found by the last search, one "keyword: title" a
 *                                 line (CR LF between) in its window text, best first
 *   NB_HELP_ID_CONTENTS "Button"  "&Contents": shows the contents topic
 * The window is shown and brought to the top for every request but quit; WM_CLOSE closes it.
 *
 * Commands:
 *   HELP_CONTENTS (HELP_INDEX), HELP_FINDER  the contents topic (help_file.h)
 *   HELP_CONTEXT     the topic with context number data; the contents topic and a message when
 *                    the file has none
 *   HELP_KEY         data is the keyword (text, NULL as empty): the topics with that keyword,
 *                    ignoring case; the best one shown, all of them listed
 *   HELP_PARTIALKEY  the same for keywords starting with the text; an empty key (or NULL, as
 *                    the program passes) lists every keyword's topic and shows the contents
 *   HELP_HELPONHELP  the viewer's own help, built in (no file is needed or read)
 *   HELP_QUIT        the calling window no longer needs help: the viewer closes when no window
 *                    that asked it for help (and still exists) is left. A NULL hwnd closes it
 *                    outright; a named file other than the one shown (compared by name,
 *                    ignoring case, or by the host file it is found at) leaves it alone. With
 *                    no viewer running there is nothing to do (TRUE).
 * Others (HELP_SETCONTENTS, HELP_COMMAND, ...) are not supported: FALSE,
 * ERROR_INVALID_PARAMETER.
 *
 * A file that cannot be shown gives a message box of the viewer, caption "Help", with an OK
 * button and the exclamation icon, while the viewer keeps what it showed (or ends, when it
 * showed nothing):
 *   "The help file <file> cannot be found."                     (missing; the call returns
 *                                                                FALSE, ERROR_FILE_NOT_FOUND)
 *   "The help file <file> cannot be read (line N: <reason>)."   (not our format, too large)
 *   "The help file <file> has no topic with context number N."
 * <file> is the name as the caller gave it.
 *
 * Other failures: FALSE with ERROR_NOT_CONNECTED without a desktop, ERROR_INVALID_PARAMETER for
 * a missing file name, a name longer than 1024 bytes, a key longer than 255 bytes, or a name
 * or key holding control characters,
 * ERROR_FILE_NOT_FOUND when the viewer program is not found, ERROR_ACCESS_DENIED when the
 * private folder is not private, ERROR_TIMEOUT when a started viewer does not answer in time.
 */
#ifndef NB_PLATFORM_HELP_HELP_H
#define NB_PLATFORM_HELP_HELP_H

#include "platform/win32/win32.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_INDEX 0x0003u
#define HELP_CONTENTS 0x0003u
#define HELP_HELPONHELP 0x0004u
#define HELP_SETINDEX 0x0005u
#define HELP_SETCONTENTS 0x0005u
#define HELP_FINDER 0x000Bu
#define HELP_KEY 0x0101u
#define HELP_COMMAND 0x0102u
#define HELP_PARTIALKEY 0x0105u

#define NB_HELP_VIEWER_CLASS "NbHelpViewer"
#define NB_WM_HELP_REQUEST (WM_USER + 0x0100)

#define NB_HELP_ID_TITLE 100
#define NB_HELP_ID_TEXT 101
#define NB_HELP_ID_STATUS 102
#define NB_HELP_ID_MATCHES 103
#define NB_HELP_ID_CONTENTS 110

BOOL WINAPI WinHelpA(HWND hwnd, LPCSTR help_file, UINT command, UINT_PTR data);

#ifdef __cplusplus
}
#endif

#endif
