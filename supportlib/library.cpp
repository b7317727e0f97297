// libnbosapp.so: the support library the program loads (dialog filter, stuck applications,
// printer lookup, encodings, HTTP upload). Each export is added with the component that builds it;
// this file holds what belongs to the library as a whole.

namespace {
// Keeps the library non-empty until its first exports land; not visible outside.
[[maybe_unused]] const char kLibraryName[] = "nbosapp";
}  // namespace
