// The exports of libnbosapp.so, as the program declares its imports: C linkage, ANSI strings,
// caller-supplied buffers, 32-bit integer results (-1/0 for truth values the program tests,
// 1/0 for success/failure, counts for the encoders). The library keeps no caller pointer
// beyond a call and never hands memory back.
#pragma once

#include <cstdint>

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
}
