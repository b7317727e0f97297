/* libvxtk32.so, the Maker's toolkit for reading .vx documents: a document is opened by its
 * path, then its page count and each page's text are asked for. The program loads it by its old
 * name ("vxtk32.dll", through platform/loader) and finds these five entry points by name; the
 * library exports nothing else. Texts are single-byte ("ANSI"). Safe to call from any thread.
 *
 * A page's text is the format's page text (maker/vxformat/vx_document.h): its text runs grouped
 * into rows of equal y, a row's non-empty runs joined by one blank, each row ended by CR LF.
 */
#ifndef NB_MAKER_VXTK32_VXTK32_H
#define NB_MAKER_VXTK32_VXTK32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens and reads the whole document at a drive path (c:\out\a.vx, through the world), which
 * is closed again before this returns. open_mode is -1 and the two reserved values 0, as the
 * program passes them; they change nothing. A positive handle, or 0 when the path is NULL, the
 * file is missing, unreadable, being written by another process, larger than the format's
 * limit, or damaged (it is then not read past its end). */
int32_t vxdCreateDocument(const char* path, int32_t open_mode, int32_t reserved1,
                          int32_t reserved2);

/* The number of pages, 0 for an unknown handle. */
int32_t vxdGetPageCount(int32_t document);

/* The text of page (counted from 1): *text points at length bytes, followed by a NUL that
 * length does not count. The bytes belong to the document and stay valid until
 * vxdDestroyDocument or until they are given to vxFreeMem; asking for the same page again
 * hands out the same bytes. length is the whole page's byte count, which may exceed 32,767
 * bytes: a caller that keeps only a 16-bit count must look at it before cutting it.
 * Returns 1 on success; 0 (with *text NULL and *length 0 where those are given) for an unknown
 * handle, a page outside 1..count, NULL out-pointers or flags other than 0. */
int32_t vxdGetPageText(int32_t document, int32_t page, char** text, int32_t* length, int32_t flags);

/* Closes the document and frees every page text it handed out. 1, or 0 for an unknown handle. */
int32_t vxdDestroyDocument(int32_t document);

/* Frees a page text handed out by vxdGetPageText before its document is closed. 1, or 0 (and
 * nothing freed) for NULL or a pointer this toolkit did not hand out or has freed already. */
int32_t vxFreeMem(void* memory);

#ifdef __cplusplus
}
#endif

#endif
