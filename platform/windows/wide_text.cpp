/*
 * Converts text between UTF-8 and UTF-16. The converter is first called without a buffer to learn
 * the size, then again to fill a string of that size; empty text returns early, because the
 * converters reject a zero length.
 */
#include "platform/windows/host_parts.h"

#include <algorithm>

namespace screenlift::windows {

bool to_wide(std::string_view text, std::wstring& out) {
    out.clear();
    if (text.empty()) {
        return true;
    }
    // The length is explicit, so no terminating null is counted: the three bytes of U+20AC give 1,
    // the four of U+1F600 give 2.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    // Invalid UTF-8 gives 0, and out stays empty.
    if (size <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), size);
    return true;
}

// Bytes that are not UTF-8 become U+FFFD.
std::wstring to_wide_lossy(std::string_view text) {
    std::wstring out;
    if (text.empty()) {
        return out;
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// An unpaired surrogate, which a Windows file name may hold, becomes U+FFFD and does not convert
// back.
std::string to_utf8(std::wstring_view text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

} // namespace screenlift::windows
