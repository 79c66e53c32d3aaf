/*
 * Keeps one directory listing and a map of file identities, both filled on demand. The two notes
 * adjust them after a file is created or removed, so callers must report each such change for the
 * kept state to stay true.
 */
#include "services/kept_listing.h"

#include "services/host_errors.h"

#include <algorithm>

namespace screenlift {

const std::vector<DirectoryEntry>& KeptListing::entries(HostStep step, Site site,
                                                        Freshness freshness) {
    if (!m_entries || freshness == Freshness::Fresh) {
        DirectoryListing read = m_os.list_directory();
        // Raising before anything is assigned leaves the earlier entries and identities as they
        // were.
        if (read.error != 0) {
            raise_host_failure(step, read.error, site);
        }
        m_entries = std::move(read.entries);
        // After a new listing, a name may lead to another file.
        m_identities.clear();
    }
    return *m_entries;
}

void KeptListing::note_created(const std::string& name) {
    // Dropped even when the name is already listed, as the file behind it may be new.
    m_identities.erase(name);
    if (m_entries &&
        std::none_of(m_entries->begin(), m_entries->end(),
                     [&](const DirectoryEntry& entry) { return entry.name == name; })) {
        m_entries->push_back(DirectoryEntry{name, EntryKind::Regular});
    }
}

void KeptListing::note_removed(const std::string& name) {
    m_identities.erase(name);
    if (m_entries) {
        std::erase_if(*m_entries, [&](const DirectoryEntry& entry) { return entry.name == name; });
    }
}

FileIdentity KeptListing::identity(const std::string& name) {
    if (const auto kept = m_identities.find(name); kept != m_identities.end()) {
        return kept->second;
    }
    const FileIdentity found = m_os.identify_file(name);
    if (found.ok()) {
        m_identities.emplace(name, found);
    }
    return found;
}

} // namespace screenlift
