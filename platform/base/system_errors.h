// The old platform's system error numbers: the last-error values of its calls and the statuses in
// the desktop's replies, each defined here once. The C headers (win32.h, registry.h) give them
// their old names; C++ code uses these.
#pragma once

#include <cstdint>

namespace nb::errors {

// Names the system error numbers as 32-bit unsigned constants, which as inline constexpr can be
// included in many sources without clashing. They are a different numbering from RtCode in
// rt_error.h and must not be mixed with it: a missing file is 2 here and 53 there, while 5 means
// access denied here and an invalid call there. The values are fixed by the Win32 interface, so
// they must not be renumbered.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorInvalidDrive = 15;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorNotSupported = 50;
// Distinct from kErrorAlreadyExists (183); code that treats both alike has to test for both.
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorDiskFull = 112;
// Not the same as kErrorMoreData (234), which Win32 registry queries give for a buffer that is too
// small.
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorInvalidLevel = 124;
inline constexpr uint32_t kErrorModuleNotFound = 126;
inline constexpr uint32_t kErrorProcedureNotFound = 127;
inline constexpr uint32_t kErrorNegativeSeek = 131;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorFilenameTooLong = 206;
inline constexpr uint32_t kErrorMoreData = 234;
// Win32 registry enumeration ends with this number, so there it marks the normal end of a loop.
inline constexpr uint32_t kErrorNoMoreItems = 259;
inline constexpr uint32_t kErrorBadDatabase = 1009;
inline constexpr uint32_t kErrorKeyDeleted = 1018;
inline constexpr uint32_t kErrorProcessAborted = 1067;
inline constexpr uint32_t kErrorIoDevice = 1117;
inline constexpr uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr uint32_t kErrorInvalidHookHandle = 1404;
inline constexpr uint32_t kErrorTopLevelWithChildStyle = 1406;
inline constexpr uint32_t kErrorCannotFindWindowClass = 1407;
inline constexpr uint32_t kErrorClassAlreadyExists = 1410;
inline constexpr uint32_t kErrorClassHasWindows = 1412;
inline constexpr uint32_t kErrorInvalidIndex = 1413;
inline constexpr uint32_t kErrorInvalidHookFilter = 1426;
inline constexpr uint32_t kErrorHookNeedsModule = 1428;
inline constexpr uint32_t kErrorTimeout = 1460;
inline constexpr uint32_t kErrorNotConnected = 2250;

}  // namespace nb::errors
