#pragma once

// The directory's entries as the channels know them: listed by the host once,
// on first use, and kept up to date with every file the channels create or
// delete, so that a run reads its directory once. A name in it that has gone
// since fails to open and is created; one that came since is found taken when
// it is created, and opened.

#include "platform/os.h"
#include "services/run_error.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace screenlift {

class KeptListing {
public:
    explicit KeptListing(Os& os) : m_os(os) {}

    enum class Freshness { Kept, Fresh };
    // The entries, listed now when none are kept or `Fresh` asks for it. A
    // listing that fails raises the failure as one of `step`.
    const std::vector<DirectoryEntry>& entries(HostStep step, Site site,
                                               Freshness freshness = Freshness::Kept);
    // A regular file of that name was made (nothing changes when the name is
    // listed already), or the name was removed.
    void note_created(const std::string& name);
    void note_removed(const std::string& name);
    // The file the listed `name` leads to, through links: asked of the host
    // the first time, then kept while the name stays (a failure is not
    // kept).
    FileIdentity identity(const std::string& name);

private:
    Os& m_os;
    std::optional<std::vector<DirectoryEntry>> m_entries;
    std::map<std::string, FileIdentity> m_identities;
};

} // namespace screenlift
