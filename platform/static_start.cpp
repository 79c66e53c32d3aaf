// Linked into the statically linked program only.
//
// The C library's start of a static program asks the kernel for the path of
// the program file (a readlink of /proc/self/exe, about 2% of a typical run),
// only to expand $ORIGIN in the paths of shared objects it might load later.
// This program loads none, so the answer is "not known", the C library's own
// value for a path it could not find, and the call is never made. The name
// is the C library's.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" const char* _dl_get_origin() {
    return reinterpret_cast<const char*>(-1); // NOLINT(performance-no-int-to-ptr)
}
