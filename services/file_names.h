#pragma once

// The rules for the names the channels open and delete: which characters a
// name may hold, how it is made upper case, and how it finds its file among
// the names a directory holds, which may differ from it in case.

#include "platform/os.h"
#include "services/run_error.h"

#include <span>
#include <string>
#include <string_view>

namespace screenlift {

enum class Wildcards { Refused, Allowed };

// `name` with the letters a to z made upper case. Raises "Bad file name" for
// a character below 32, a double quote or one of + , : ; < = > [ ] | (the
// colon after a leading drive letter excepted), and for * and ? unless
// `wildcards` allows them.
std::string prepare_name(std::string_view name, Wildcards wildcards, Site site);

// Whether `name` matches `pattern` without regard to ASCII case: `*` matches
// any run of characters, `?` any one.
bool matches_pattern(std::string_view pattern, std::string_view name);

// The entry that stands for the upper-case name `prepared`, or nullptr when
// none does. When several names match, the entry of exactly that name wins,
// whatever it is; without one, the regular file whose name equals it without
// regard to ASCII case and sorts first by bytes.
const DirectoryEntry* find_name(std::span<const DirectoryEntry> entries, std::string_view prepared);

} // namespace screenlift
