/* libwyclient.so, the Maker's client library: the routines the program calls to start
 * applications, find their windows, split off file extensions and talk to the Maker's server.
 * The program loads it by its old name ("wyclient.dll", through platform/loader) and finds these
 * entry points by name; the library exports nothing else. Texts are single-byte ("ANSI") and
 * NUL-terminated; buffers belong to the caller. Handles and results are 32-bit. Called from the
 * program's user-interface thread (the one that runs its message loop).
 */
#ifndef NB_MAKER_WYCLIENT_WYCLIENT_H
#define NB_MAKER_WYCLIENT_WYCLIENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The platform the Maker runs on: always 2 here (the one on which the program starts the
 * Maker's server itself). */
int32_t OSVersion(void);

/* 0: asks the server to take up the nbmaker.ini values now; 1: asks it to show its option
 * dialog (the commands are in maker_commands.h). 1 when the server acknowledged, 0 when there is
 * no server (or no desktop), it refused or did not answer in time, or for any other value. The
 * conversation with the server is kept for later calls and opened again when it was lost. */
int32_t MakerSettings(int32_t what);

/* Starts a command line through platform/process: split by the old platform's rules and started
 * directly, never through a shell, with the program searched as process.h describes. Returns
 * once the started application can answer (its message loop waits with nothing queued), once it
 * has ended (a program without windows that did its work, such as nbpscvrt), or when the wait's
 * bound passes (nbmaker.ini [Client] StartWait, milliseconds, default 30000, kept within
 * 100..600000): in all three cases its handle, a positive number (the process id). 0 when the
 * command line is NULL or empty, its program is not found or cannot be started. The library
 * keeps the started process (so that it is reaped) and its module path. */
int32_t RunApplication(const char* command_line);

/* A top-level window whose caption is exactly title (case counts; "" finds a window without a
 * caption): among several, one of the application whose handle RunApplication returned (the
 * program passes the last one) comes first, otherwise the first in z-order. Its window handle
 * (HWND value), or 0 when there is none, title is NULL or there is no desktop. */
int32_t SearchWindow(const char* title, int32_t application);

/* The extension of the file name (or path) in buffer: the text after the last "." of its last
 * component (after the last "\", "/" or ":"). Its length is returned and its text, NUL-ended,
 * overwrites the start of buffer (never longer than what was there). 0, with buffer unchanged,
 * when there is none: no "." in the last component, a "." only at its start (".profile") or at
 * its end ("name."), or a NULL buffer. */
int32_t GetFileExtension(char* buffer);

/* At every close request of the program: ends the conversation with the Maker's server that
 * MakerSettings keeps. Always 1. */
int32_t DestroyNimbrelMakerSetup(void);

/* When the program unloads: ends the conversation as DestroyNimbrelMakerSetup does and lets go
 * of the started applications (they keep running; those that ended are reaped). The Maker's
 * server itself keeps running: it is the printer's processor for every program that prints to
 * it. Always 1. */
int32_t RemoveBNServerFromMemory(void);

#ifdef __cplusplus
}
#endif

#endif
