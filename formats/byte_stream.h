#pragma once

// Bytes read from where they lie and written to where they go, so that a
// format's reader or writer works alike on memory and on a file read or
// written piece by piece through the host.

#include <cassert>
#include <cstdint>
#include <functional>
#include <span>

namespace screenlift {

// Random access to a file of known size.
class ByteSource {
public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    ByteSource(ByteSource&&) = delete;
    ByteSource& operator=(ByteSource&&) = delete;
    virtual ~ByteSource() = default;

    [[nodiscard]] virtual std::int64_t size() const = 0;
    // Fills `out` with the bytes from the 0-based `offset` on. Requires
    // offset + out.size() <= size(). A source that cannot read them raises
    // (a file's source ends the command); it never returns fewer.
    virtual void read(std::int64_t offset, std::span<std::uint8_t> out) = 0;
};

// The bytes of a span, which must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    [[nodiscard]] std::int64_t size() const override {
        return static_cast<std::int64_t>(m_bytes.size());
    }
    void read(std::int64_t offset, std::span<std::uint8_t> out) override {
        assert(offset >= 0 && offset + static_cast<std::int64_t>(out.size()) <= size());
        const auto from = m_bytes.subspan(static_cast<std::size_t>(offset), out.size());
        std::copy(from.begin(), from.end(), out.begin());
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Where written bytes go, in order. It may raise.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

} // namespace screenlift
