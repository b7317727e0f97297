// The exports of libnbosapp.so, as the program declares its imports: C linkage, ANSI strings,
// caller-supplied buffers, 32-bit integer results (-1/0 for truth values the program tests,
// 1/0 for success/failure, counts for the encoders). The library keeps no caller pointer
// beyond a call and never hands memory back.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

#define NB_EXPORT __attribute__((visibility("default")))

extern "C" {

// Base64 (RFC 2045, no line breaks) of count bytes into out, NUL-terminated; out must hold
// 4 characters per started group of 3 bytes plus the NUL. Returns the characters written
// (0 and an empty text when count is 0 or negative).
NB_EXPORT int32_t EncodeAsPrintable(char* out, const void* data, int32_t count);

// Decodes Base64 text into at most max bytes; characters outside the alphabet count as 0 and
// are not reported. Returns the bytes written.
NB_EXPORT int32_t DecodePrintable(const char* text, void* out, int32_t max);

// The 12-character password token (DES CBC checksum of the password under a key folded from it,
// in Base64) into out, which must hold 13 bytes. Returns 12.
NB_EXPORT int32_t EncodeAsPassword(char* out, const char* password);

// The name of the first local printer (spooler order) whose driver's file has module as its
// name part (no directory, no extension; case ignored; "nbmaker.drv" matches nothing) into
// printer_name, which must hold the longest printer name: 256 bytes with the NUL. The first
// driver with that file name decides, even if no printer uses it. Returns 1 found, 0 not found
// (also for NULL arguments), leaving printer_name untouched on 0. Never writes more than 256
// bytes: the spooler installs no longer names, and a longer one would be refused, not cut.
NB_EXPORT int32_t PrinterNameFromDriverModule(const char* module, char* printer_name);
// ---- library entry and the dialog filter ----
// Extensions are compared exactly by their packed code: "qxd", "sam", "frm", "pm5" in lower
// case, without the dot. NULL strings count as empty.

// Switches on the system-wide dialog filter for "qxd" (it clicks button 2) or "sam" (button 1).
// -1 for those two (also when the filter was on already, which keeps its button, and when
// installing it failed), 0 for any other extension (nothing changes).
NB_EXPORT int32_t InstallHooks(const char* extension);

// Switches the filter off. -1 when none is on or it was removed, 0 when removing it failed (it
// stays on; call again). The argument is not used.
NB_EXPORT int32_t RemoveHooks(int32_t ignored);

// The filter, a call-window-procedure hook procedure (record: a CWPSTRUCT). Clears the
// system-modal bit of new popups, remembers one dialog and posts it a click at every
// WM_ACTIVATE; returns what the next hook returns. Exported by this name so that the desktop's
// other processes find it in this library.
NB_EXPORT LRESULT SystemModalFilter(int code, WPARAM wParam, LPARAM record);

// -1 when the program may send its keystrokes to the dialog, 0 to leave it alone: "frm" keeps a
// "Quillset" dialog whose only captioned button is "Cancel", "pm5" a dialog with fewer than two
// captioned buttons. Never fails: unreadable windows read as empty.
NB_EXPORT int32_t OKToDismiss(HWND window, const char* extension);

// The library's exit procedure: does nothing and returns 1.
NB_EXPORT int32_t WEP(int32_t ignored);

// ---- stuck applications ("frm" only) ----

// -1 when the extension is "frm" and the frame window's MDI client holds a document window.
NB_EXPORT int32_t IsFileUndead(const char* extension);

// For "frm": the frame window's handle (0 when there is none) and, in keys (7 bytes or more;
// the program passes 128), the keystrokes that close the document: "%fc", after "% r" when the
// frame is minimized; the frame is brought to the top. Empty keys with a handle: the
// application shows its "Quillset" dialog, ask again later. Any other extension: 0, keys
// untouched. A NULL keys gets the handle only.
NB_EXPORT int32_t KillUndeadFile(const char* extension, char* keys);

// As KillUndeadFile, with "%fx" (the application's Exit) in place of "%fc".
NB_EXPORT int32_t KillUndeadApp(const char* extension, char* keys);

// ---- HTTP upload ----

// Sends the local file (a relative path is made absolute against the current directory) to url
// ("http://", host, optionally ":" and a port, the path; it must end in ".vx") with one HTTP PUT
// request; authorization is the whole value of the request's Authorization line ("Basic " and
// the Base64 of user:password) or "" (or NULL) for none. 1 when the server answered a status of
// 200-299 or closed the connection without answering, 0 otherwise. Failures of the network, the
// socket library and the server's answer are shown in task-modal boxes titled "Error" or
// "TCP/IP-Error"; a bad URL, a file that cannot be opened and Esc show nothing. Loads the
// socket library and releases it again before returning (once a request was sent).
NB_EXPORT int32_t SendVXViaHTTP(const char* url, const char* file, const char* authorization);

// Asks the server with one HTTP/1.0 HEAD request (url and authorization as for SendVXViaHTTP)
// how long the document at url is: the status of the answer, with its Content-Length in *length
// (-1 when it announced none); 0 when no complete answer came (refused, dropped, timed out); -1
// when url cannot be opened (not an http:// ".vx" name, unknown host). The answer shows nothing;
// only a socket library that cannot be loaded and a host that cannot be resolved are shown, as
// by SendVXViaHTTP. Loads the socket library and releases it again.
NB_EXPORT int32_t CheckVXViaHTTP(const char* url, const char* authorization, int32_t* length);
}
