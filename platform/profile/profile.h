/* Profile (INI) files with the old platform's semantics: GetPrivateProfileStringA and its
 * relatives. The text model (lines, lookups, edits) is nb::profile::Document in document.h.
 *
 * Where files live
 * - A bare file name (no "\", "/" or drive) lives in the Windows directory, c:\windows; any
 *   other name is a drive path (relative names start from the current directory). The name is
 *   matched without regard to case in its folder; a new file is created as written.
 * - A NULL or empty file name, or a name with a ":" that is not a drive prefix, names no file.
 *
 * Reading
 * - Section and key names match without regard to the case of A-Z, blanks around them ignored
 *   (in the file and in the call). A line whose first non-blank character is ";" is a comment;
 *   "#" starts an ordinary key name. "\r\n", "\n" and a bare "\r" end lines (a file cut after
 *   its last CR leaves no "\r" in a value); a UTF-8 byte-order mark before the first line is
 *   skipped.
 * - A value is the text after the first "=", blanks (space, tab) trimmed at both ends, then one
 *   pair of matching surrounding quotes (' or ") removed: `""x""` gives `"x"`, `" x"` gives ` x`.
 * - A ";" after a value is part of the value: there are no trailing comments.
 * - Duplicate keys: the first one in the section is read (and written). Duplicate section
 *   headers: the first section of that name is the section; later ones are ignored by reads,
 *   listings and writes, and deleted with it when the section is deleted.
 * - A line inside a section that holds no "=" (or only an empty name before it) is no key: it
 *   is never read or listed, and is kept as it is by writes.
 * - Lines before the first section header belong to no section and are never read.
 * - Return: characters copied, final NUL not counted. A value that does not fit is cut to
 *   size-1 characters and NUL-terminated; the call returns size-1.
 * - A NULL section lists the section names, a NULL key the key names of the section, as
 *   strings each followed by a NUL plus one extra NUL. Each name is listed once, as first
 *   spelled, in file order. A list that does not fit is cut at size-2 characters, followed by
 *   two NULs, and the call returns size-2 (so a caller grows its buffer while the result is
 *   size-2). Size 1 gives one NUL and 0. An empty list (no sections, missing section, missing
 *   file) gives two NULs (one when size is 1) and 0; the default is not used for listings.
 * - A value's bytes are copied as they are (a NUL byte in the file included).
 * - A NULL buffer or size 0 writes nothing and returns 0. The default may lie in the buffer.
 * - A missing key or section copies the default (NULL means ""), without its trailing blanks.
 * - A missing file (or one that cannot be read, or is not a regular file) reads as empty and
 *   sets the last error to 2 (see nb::profile::LastError); a successful read sets it to 0.
 * - Other processes' writes show at once. A parsed file and its resolved path are kept
 *   between calls (profile_cache.h) only while the file's stamp (device, inode, size,
 *   modification and change times) is unchanged and was settled when it was read: a file
 *   changed within the file system's timestamp tick is read afresh until its stamp settles.
 *
 * GetPrivateProfileIntA
 * - The value as read above; an optional "+" or "-", then leading decimal digits ("102abc" is
 *   102). Negative values come back negative, as the caller's 32-bit cast of the unsigned result
 *   (-5 gives 0xFFFFFFFB). Values beyond the 32-bit signed range saturate at its ends. No hex:
 *   "0x10" is 0. An empty or non-numeric value of a present key is 0. A missing key gives the
 *   default, as do a NULL section or key.
 *
 * GetPrivateProfileSectionA
 * - The section's entries as "key=value" strings in the list format above (size-2 when cut),
 *   one per key name as reads see them: the first of duplicate keys, the key as spelled in the
 *   file without blanks, the value with blanks trimmed but quotes kept, so that writing the list
 *   back with WritePrivateProfileSectionA reads the same. Comments and other lines are not listed.
 *
 * Writing (nonzero on success, 0 on failure; the last error tells why)
 * - Creates the file (its folder must exist: else error 3) and the section. A new section goes at
 *   the end of the file; a new key after the last key line of its section (before the blank and
 *   comment lines that end it), or right after the header when the section has no keys.
 * - An existing key: the first one is replaced; the text before its "=" is kept as it is. A new
 *   key line is "key=value", the key without blanks around it; a new header is "[section]".
 * - The value is written as given (no trimming, no quoting). A NULL value deletes the key's line;
 *   "" keeps the key with an empty value. A NULL key deletes every section of that name with all
 *   its lines, comments included (as the later platform did). A NULL section writes nothing and
 *   returns 0 (also when all three are NULL: the old "flush the cache" call).
 * - Refused with 0 and error 87, file untouched: a section name that is empty or holds "]", a
 *   key name that is empty, holds "=", or starts with ";" or "[", and any name or value holding
 *   a line break ("\r" or "\n"). Writing such text would make the file say something else
 *   (a line break in a value would inject a new key).
 * - Every other line, comment, blank line and their order are kept byte for byte; new lines end
 *   as the file's first line does ("\r\n" in a new file or one without line ends). A last line
 *   without a line end gets one when a line is added after it.
 * - Atomic: the new file is written to a hidden temporary file in the same folder and renamed
 *   into place, with the old file's permission bits. A write that changes nothing (deleting a
 *   missing key) leaves the file alone; deleting from a missing file does not create it.
 * - Read-modify-write is serialised between processes and threads by an exclusive lock on a
 *   hidden lock file beside it, ".<name in lower case>.lock", which is left in place. A lock held
 *   by someone else for longer than 10 seconds makes the write fail with error 32.
 * - A read-only file (no owner write permission, enforced for root too) is not written: error 5.
 *   So is a file that is not a regular file or cannot be read (never rewritten from a partial
 *   read), and a file that starts with a UTF-16 byte-order mark (this platform writes no
 *   Unicode, and appending single-byte text would corrupt it).
 *
 * WritePrivateProfileSectionA
 * - pairs is a list of "key=value" strings, each NUL-terminated, ending with an empty string.
 *   It replaces every key line of the (first) section: the new lines go where its first key line
 *   was, comments and other lines stay. A missing section is created at the end. An entry
 *   without "=" becomes a key with an empty value. NULL pairs delete the section. Entries are
 *   checked as WritePrivateProfileStringA checks them; one bad entry refuses the whole call.
 *
 * Last error values: 0 success, 2 file not found, 3 path not found, 5 access denied, 32 lock
 * held too long, 87 invalid parameter, 112 disk full, 123 bad file name.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* default_value,
                                  char* buffer, uint32_t size, const char* file);
uint32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t default_value,
                               const char* file);
int32_t WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                   const char* file);
uint32_t GetPrivateProfileSectionA(const char* section, char* buffer, uint32_t size,
                                   const char* file);
uint32_t GetPrivateProfileSectionNamesA(char* buffer, uint32_t size, const char* file);
int32_t WritePrivateProfileSectionA(const char* section, const char* pairs, const char* file);

// win.ini in the Windows directory.
uint32_t GetProfileStringA(const char* section, const char* key, const char* default_value,
                           char* buffer, uint32_t size);
int32_t WriteProfileStringA(const char* section, const char* key, const char* value);

#ifdef __cplusplus
}  // extern "C"

namespace nb::profile {

// The last error of the calling thread's most recent profile call (values listed above).
uint32_t LastError();

}  // namespace nb::profile
#endif
