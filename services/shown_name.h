#pragma once

// A name in a message, shown and never obeyed: a directory from anywhere may
// hold names with terminal control bytes (ESC, BEL, CSI), and a message that
// printed them raw could retitle, clear or recolour the user's terminal.

#include <string>
#include <string_view>

namespace screenlift {

// `name` with every byte a terminal could act on written as an escape, as
// GNU tools quote names: BEL, backspace, tab, line feed, vertical tab, form
// feed and carriage return as \a \b \t \n \v \f \r; the other bytes below 20h
// and 7Fh in three octal digits (\033, \177); bytes that are not part of valid
// UTF-8, and the two bytes of each C1 control (U+0080 to U+009F, which some
// terminals obey as they do ESC and [), as \xHH (\x9b, \xc2\x9b). Everything
// else, printable UTF-8 included, is kept as it is.
std::string shown_name(std::string_view name);

} // namespace screenlift
