/*
 * Prepares names for lookup and finds them among directory entries, folding only the ASCII letters
 * a to z, whatever the locale. prepare_name checks and upper-cases a name in one pass, and its
 * result is what find_name expects as `prepared`. matches_pattern folds both of its sides itself,
 * so neither needs preparing first.
 */
#include "services/file_names.h"

#include <algorithm>

namespace screenlift {
namespace {

constexpr std::string_view kRefusedInNames = "\"+,:;<=>[]|";

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

} // namespace

std::string prepare_name(std::string_view name, Wildcards wildcards, Site site) {
    std::string prepared;
    prepared.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = upper(name[i]);
        const auto code = static_cast<unsigned char>(c);
        // By the second character the first is already upper-cased in `prepared`, so "c:x" passes
        // as "C:X", while "1:x" and "ab:c" are refused.
        const bool drive_colon = c == ':' && i == 1 && prepared[0] >= 'A' && prepared[0] <= 'Z';
        const bool refused =
            code < 32 || (kRefusedInNames.find(c) != std::string_view::npos && !drive_colon);
        const bool wildcard = c == '*' || c == '?';
        if (refused || (wildcard && wildcards == Wildcards::Refused)) {
            raise_error(ErrorCode::BadFileName, site);
        }
        prepared.push_back(c);
    }
    return prepared;
}

bool matches_pattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching restarts after it.
            // With "*AB" against "AAB", the second A fails against B, so the star takes the first
            // A and "AB" then fits.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

const DirectoryEntry* find_name(std::span<const DirectoryEntry> entries,
                                std::string_view prepared) {
    const DirectoryEntry* best = nullptr;
    for (const DirectoryEntry& entry : entries) {
        if (entry.name == prepared) {
            return &entry;
        }
        // Taking the smallest name makes the choice independent of listing order. The result
        // points into `entries` and lasts only as long as they do.
        if (entry.kind == EntryKind::Regular && same_ignoring_case(entry.name, prepared) &&
            (best == nullptr || entry.name < best->name)) {
            best = &entry;
        }
    }
    return best;
}

} // namespace screenlift
