/*
 * Turns errno values into fixed English words through one constant table, which is searched entry
 * by entry for a single text and also handed out whole, so both ways in give the same words.
 */
#include "platform/error_texts.h"

#include "platform/host_errno.h"

#include <array>

namespace screenlift {
namespace {

// The count must grow with each added row: too small does not compile, while too large leaves
// trailing entries of error 0 with a null text.
constexpr std::array<ErrorText, 41> kErrorTexts{{
    {0, "Success"},
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {ETXTBSY, "Text file busy"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {EROFS, "Read-only file system"},
    {EPIPE, "Broken pipe"},
    {EDEADLK, "Resource deadlock avoided"},
    {ENAMETOOLONG, "File name too long"},
    {ENOLCK, "No locks available"},
    {ENOSYS, "Function not implemented"},
    {ENOTEMPTY, "Directory not empty"},
    {ELOOP, "Too many levels of symbolic links"},
    // The same value as EAGAIN in the GNU C library, another one elsewhere.
    {EWOULDBLOCK, "Resource temporarily unavailable"},
    {EILSEQ, "Invalid or incomplete multibyte or wide character"},
    {EOVERFLOW, "Value too large for defined data type"},
    {ENOTSUP, "Operation not supported"},
    {ETIMEDOUT, "Connection timed out"},
    {ESTALE, "Stale file handle"},
    {EDQUOT, "Disk quota exceeded"},
    {ENOMEDIUM, "No medium found"},
    {EMEDIUMTYPE, "Wrong medium type"},
    {EREMOTEIO, "Remote I/O error"},
}};

} // namespace

std::span<const ErrorText> error_texts() {
    // The span views static storage, so it stays valid after the return and nothing is copied.
    return kErrorTexts;
}

std::string text_of_error(int error) {
    // The first match wins, so two names sharing one value, as EAGAIN and EWOULDBLOCK may, do no
    // harm while their texts agree.
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.error == error) {
            return entry.text;
        }
    }
    // Negative values land here too: -1 gives "Unknown error -1".
    return "Unknown error " + std::to_string(error);
}

} // namespace screenlift
