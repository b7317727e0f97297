// The old platform's version-information calls, reading the version resource of a PE file
// named by a drive path (c:\windows\system32\nbmaker.drv; looked up through the world).
//
// Protocol: GetFileVersionInfoSizeA gives the size of the block (0 when the file is missing,
// unreadable, not a PE file, has no version resource or a damaged one; *handle is set to 0),
// GetFileVersionInfoA fills a caller's block of at least that size (the handle is ignored; a
// smaller size fails and writes nothing), VerQueryValueA answers paths from the filled block.
// The block's layout is described in platform/version/version_block.h.
#pragma once

#include <cstdint>

extern "C" {

uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle);

// Nonzero on success.
int32_t GetFileVersionInfoA(const char* path, uint32_t handle, uint32_t size, void* data);

// Nonzero on success, with *buffer pointing into block and *length set:
//   "\"                                 VS_FIXEDFILEINFO, 52 bytes (fails unless its signature
//                                       is 0xFEEF04BD);
//   "\VarFileInfo\Translation"          the DWORD array (low word language, high word code
//                                       page), length in bytes, 0 for an empty list;
//   "\StringFileInfo\040904E4\<name>"   NUL-terminated single-byte text, length in characters
//                                       including the NUL; characters beyond ASCII read as '?'.
// Keys match without regard to the case of A-Z. On failure 0, *buffer = nullptr, *length = 0.
// block must be one filled by GetFileVersionInfoA.
int32_t VerQueryValueA(const void* block, const char* sub_block, void** buffer, uint32_t* length);

}  // extern "C"
