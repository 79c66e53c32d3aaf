#include "tests/support/fault_os.h"

#include <algorithm>

namespace screenlift::testing {

void FaultOs::fail(OsCall call, int nth, int error) {
    m_rules.push_back(Rule{call, nth, error});
}

void FaultOs::fail_any(int nth, int error) {
    m_rules.push_back(Rule{std::nullopt, nth, error});
}

void FaultOs::short_write(int nth) {
    m_short_writes.push_back(nth);
}

int FaultOs::calls(OsCall call) const {
    const auto found = m_counts.find(call);
    return found == m_counts.end() ? 0 : found->second;
}

std::optional<int> FaultOs::take_fault(OsCall call) {
    const int of_kind = ++m_counts[call];
    const int overall = ++m_total;
    m_log.push_back(call);
    for (const Rule& rule : m_rules) {
        if (rule.call.has_value() ? (*rule.call == call && rule.nth == of_kind)
                                  : rule.nth == overall) {
            return rule.error;
        }
    }
    return std::nullopt;
}

OsResult FaultOs::open_file(const std::string& name, Access access) {
    if (auto error = take_fault(OsCall::OpenFile)) {
        return OsResult{0, *error};
    }
    OsResult result = m_inner.open_file(name, access);
    if (result.ok()) {
        m_open[static_cast<int>(result.value)] = 1;
    }
    return result;
}

OsResult FaultOs::create_file(const std::string& name) {
    if (auto error = take_fault(OsCall::CreateFile)) {
        return OsResult{0, *error};
    }
    OsResult result = m_inner.create_file(name);
    if (result.ok()) {
        m_open[static_cast<int>(result.value)] = 1;
    }
    return result;
}

OsResult FaultOs::close_file(int handle) {
    const auto error = take_fault(OsCall::CloseFile);
    // A failed close still frees the handle, as on Linux.
    m_open.erase(handle);
    const OsResult result = m_inner.close_file(handle);
    return error ? OsResult{0, *error} : result;
}

OsResult FaultOs::read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) {
    if (auto error = take_fault(OsCall::ReadAt)) {
        return OsResult{0, *error};
    }
    return m_inner.read_at(handle, offset, out);
}

OsResult FaultOs::write_at(int handle, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    if (auto error = take_fault(OsCall::WriteAt)) {
        return OsResult{0, *error};
    }
    const int nth = calls(OsCall::WriteAt);
    if (std::find(m_short_writes.begin(), m_short_writes.end(), nth) != m_short_writes.end()) {
        return m_inner.write_at(handle, offset, bytes.first(bytes.size() / 2));
    }
    return m_inner.write_at(handle, offset, bytes);
}

OsResult FaultOs::truncate_file(int handle) {
    if (auto error = take_fault(OsCall::TruncateFile)) {
        return OsResult{0, *error};
    }
    return m_inner.truncate_file(handle);
}

OsResult FaultOs::file_size(int handle) {
    if (auto error = take_fault(OsCall::FileSize)) {
        return OsResult{0, *error};
    }
    return m_inner.file_size(handle);
}

OsResult FaultOs::is_directory(int handle) {
    if (auto error = take_fault(OsCall::IsDirectory)) {
        return OsResult{0, *error};
    }
    return m_inner.is_directory(handle);
}

OsResult FaultOs::remove_file(const std::string& name) {
    if (auto error = take_fault(OsCall::RemoveFile)) {
        return OsResult{0, *error};
    }
    return m_inner.remove_file(name);
}

OsResult FaultOs::can_write(const std::string& name) {
    if (auto error = take_fault(OsCall::CanWrite)) {
        return OsResult{0, *error};
    }
    return m_inner.can_write(name);
}

DirectoryListing FaultOs::list_directory() {
    if (auto error = take_fault(OsCall::ListDirectory)) {
        return DirectoryListing{{}, *error};
    }
    return m_inner.list_directory();
}

void FaultOs::write_console(std::span<const std::uint8_t> bytes) {
    console.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace screenlift::testing
