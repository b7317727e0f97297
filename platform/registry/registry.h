/* The class registry: keys below HKEY_CLASSES_ROOT, each with a default (unnamed) string value,
 * as the old platform's registry calls expose them. The keys live in one store file in the
 * world's Windows directory (see store_file.h); every call reads it afresh when it has changed.
 *
 * Behaviour kept from the old platform:
 * - Names match without regard to the case of A-Z and are stored as first written.
 * - Sub-key paths are names separated by one "\". A path with an empty component (a leading,
 *   trailing or doubled "\") names no key: reads report ERROR_FILE_NOT_FOUND, writes too. This
 *   keeps a lookup built from an empty class name ("" + "\shell\print\command") from reaching
 *   a top-level key.
 * - RegQueryValueA: sizes in bytes, always counting the terminating NUL. A NULL buffer with a
 *   size pointer gives ERROR_SUCCESS and the size needed. A buffer too small gives
 *   ERROR_MORE_DATA and the size needed; the buffer then holds "" (when it has room for one
 *   byte), never a cut, unterminated text. A key whose default value was never set reads as ""
 *   (size 1), as on the 95 family; the store does not tell "never set" from "set to empty".
 * - RegEnumKeyA: indexes 0, 1, ... in the order the sub-keys were created (not sorted),
 *   ERROR_NO_MORE_ITEMS at the end, ERROR_MORE_DATA when name_size (characters, including the
 *   NUL) is too small, in which case name holds "".
 * - Handles: RegOpenKeyA and RegCreateKeyA give a new handle (also for a NULL or "" sub-key)
 *   that stays valid until RegCloseKey. A handle names its key by path: when another writer
 *   deletes the key, calls through the handle give ERROR_KEY_DELETED. Unknown, closed or NULL
 *   handles give ERROR_INVALID_HANDLE; closing HKEY_CLASSES_ROOT does nothing and succeeds.
 * - RegSetValueA creates the sub-key when missing; only REG_SZ is accepted; the value is data up
 *   to its first NUL (size is ignored when 0, and otherwise bounds the read).
 * - RegDeleteKeyA deletes a key without sub-keys; a key that has sub-keys gives
 *   ERROR_ACCESS_DENIED (as on the NT family), as does a NULL or "" sub-key.
 * - A store that does not parse makes every call report ERROR_BADDB; it is never rewritten.
 * - Writes fail with ERROR_ACCESS_DENIED when the store is read-only (no owner write
 *   permission, enforced for root too), when it cannot be written, or when the store stays
 *   locked by another writer for longer than a few seconds.
 * - Without a world (NB_WORLD unset), every call but RegCloseKey gives ERROR_FILE_NOT_FOUND.
 * - Limits: key names up to 255 bytes, values up to 65535 bytes, paths up to 512 levels; larger
 *   names, values or depths are refused by writes with ERROR_INVALID_PARAMETER.
 */
#pragma once

#include <stdint.h>

#include "platform/base/system_errors.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nb_registry_key* HKEY;
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)

/* The same definitions as the window API's (win32.h), so that a file may include both. */
#define ERROR_SUCCESS (::nb::errors::kErrorSuccess)
#define ERROR_FILE_NOT_FOUND (::nb::errors::kErrorFileNotFound)
#define ERROR_ACCESS_DENIED (::nb::errors::kErrorAccessDenied)
#define ERROR_INVALID_HANDLE (::nb::errors::kErrorInvalidHandle)
#define ERROR_MORE_DATA (::nb::errors::kErrorMoreData)
#define ERROR_NO_MORE_ITEMS (::nb::errors::kErrorNoMoreItems)
#define ERROR_BADDB (::nb::errors::kErrorBadDatabase)
/* Further codes this stand-in reports. */
#define ERROR_INVALID_PARAMETER (::nb::errors::kErrorInvalidParameter)
#define ERROR_KEY_DELETED (::nb::errors::kErrorKeyDeleted)

enum { REG_SZ = 1 };

/* Opens an existing key; *result is NULL on failure. */
int32_t RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result);
/* Opens a key, creating it and any missing parents first. */
int32_t RegCreateKeyA(HKEY key, const char* sub_key, HKEY* result);
/* Sets the default value of key\sub_key (created when missing). */
int32_t RegSetValueA(HKEY key, const char* sub_key, uint32_t type, const char* data, uint32_t size);
/* Reads the default value of key\sub_key (NULL or "": key itself). */
int32_t RegQueryValueA(HKEY key, const char* sub_key, char* value, int32_t* size);
/* The name of the index-th sub-key of key. */
int32_t RegEnumKeyA(HKEY key, uint32_t index, char* name, uint32_t name_size);
/* Deletes key\sub_key, which must have no sub-keys. */
int32_t RegDeleteKeyA(HKEY key, const char* sub_key);
int32_t RegCloseKey(HKEY key);

#ifdef __cplusplus
}
#endif
