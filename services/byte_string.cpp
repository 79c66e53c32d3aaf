/*
 * Makes byte strings, checking the argument or combined length before building a result.
 */
#include "services/byte_string.h"

namespace screenlift {

ByteString char_from_code(int code, Site site) {
    if (code < 0 || code > 255) {
        raise_error(ErrorCode::IllegalFunctionCall, site);
    }
    return ByteString(1, static_cast<char>(static_cast<unsigned char>(code)));
}

ByteString rightmost(const ByteString& text, int count, Site site) {
    if (count < 0) {
        raise_error(ErrorCode::IllegalFunctionCall, site);
    }
    const auto wanted = static_cast<std::size_t>(count);
    // Testing the length first keeps the unsigned subtraction from wrapping; 5 bytes with a count
    // of 2 start at offset 3.
    return wanted >= text.size() ? text : text.substr(text.size() - wanted);
}

ByteString concatenate(const ByteString& left, const ByteString& right, Site site) {
    // Checked before joining, so an oversized result is never allocated; exactly 32767 bytes still
    // pass.
    if (left.size() + right.size() > kMaxStringBytes) {
        raise_error(ErrorCode::IllegalFunctionCall, site);
    }
    return left + right;
}

} // namespace screenlift
