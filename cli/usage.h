#pragma once

// Each command's usage, stated once: what `--help` prints on standard
// output and wrong use prints, after its problem, on standard error. The
// program's own usage lists every command's forms as that command's usage
// gives them.

#include <string>

namespace screenlift {

// The run's usage, with the forms of `show` and `pack`.
std::string run_usage();
std::string show_usage();
std::string pack_usage();

} // namespace screenlift
