#include "pack/colour_picture.h"

#include <algorithm>

namespace screenlift {
namespace {

constexpr std::int64_t kRowsBetweenStopChecks = 256;
constexpr const char* kExpected = "; expected black and one other colour";

std::string at_pixel(std::int64_t x, std::int64_t y) {
    return "at x " + std::to_string(x) + ", y " + std::to_string(y) +
           " (counted from 0 at the top left)";
}

} // namespace

void ColourCensus::add(const PixelColour& colour, std::int64_t x, std::int64_t y) {
    const std::int64_t at = y * m_width + x;
    if (!colour.opaque()) {
        // A transparent pixel's colour says nothing of the picture.
        if (m_transparent < 0 || at < m_transparent) {
            m_transparent = at;
        }
        return;
    }
    if (colour.black()) {
        m_black = true;
        return;
    }
    for (Seen& seen : m_others) {
        if (seen.colour == colour) {
            seen.first = std::min(seen.first, at);
            return;
        }
    }
    m_others.push_back(Seen{colour, at});
    if (m_others.size() > 2) {
        // The later of three can never be one of the first two again: the
        // others' first pixels only move earlier.
        m_others.erase(
            std::max_element(m_others.begin(), m_others.end(),
                             [](const Seen& a, const Seen& b) { return a.first < b.first; }));
    }
}

std::string ColourCensus::problem() const {
    std::int64_t colour_at = -1;
    std::string colour_problem;
    if (m_others.size() == 2) {
        const bool in_order = m_others[0].first < m_others[1].first;
        const Seen& first = in_order ? m_others[0] : m_others[1];
        const Seen& second = in_order ? m_others[1] : m_others[0];
        colour_at = second.first;
        const std::string where = at_pixel(second.first % m_width, second.first / m_width);
        colour_problem = m_black ? "a third colour, " + colour_name(second.colour) + ", " + where
                                 : "two colours without black: " + colour_name(first.colour) +
                                       ", and " + colour_name(second.colour) + " first " + where;
        colour_problem += kExpected;
    }
    if (m_transparent >= 0 && (colour_at < 0 || m_transparent < colour_at)) {
        return "a transparent pixel " + at_pixel(m_transparent % m_width, m_transparent / m_width) +
               "; expected every pixel opaque, black and one other colour";
    }
    return colour_problem;
}

RunLengthPicture pack_colour_picture(std::int64_t width, std::int64_t height,
                                     const ColourRows& rows) {
    ColourCensus census(width);
    RunLengthEncoder encoder(width, height);
    const auto stride = static_cast<std::size_t>((width + 7) / 8);
    std::vector<std::uint8_t> bits(stride);
    // Rows in any order gather here, 1 bit a pixel.
    std::vector<std::uint8_t> plane;
    if (rows.order == ColourRowOrder::Any) {
        plane.resize(stride * static_cast<std::size_t>(height));
    }
    if (rows.order == ColourRowOrder::Any) {
        // The first row's list starts after the offset table whatever its
        // pixels, so a table too long is known before the picture is read.
        RunLengthEncoder probe(width, height);
        if (!probe.add_row(bits)) {
            return probe.finish();
        }
    }
    PictureRow row;
    for (std::int64_t read = 0; rows.next(row); ++read) {
        if (read % kRowsBetweenStopChecks == 0 && rows.check_stop) {
            rows.check_stop();
        }
        std::uint8_t* out = rows.order == ColourRowOrder::Any
                                ? plane.data() + static_cast<std::size_t>(row.y) * stride
                                : bits.data();
        if (rows.order == ColourRowOrder::TopDown) {
            std::fill(bits.begin(), bits.end(), 0);
        }
        std::int64_t x = row.x0;
        const PixelColour* previous = nullptr;
        for (const PixelColour& colour : row.pixels) {
            // A colour's first pixel in a row starts one of its runs there.
            if (previous == nullptr || !(colour == *previous)) {
                census.add(colour, x, row.y);
            }
            previous = &colour;
            if (!colour.black()) {
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | 0x80U >> (x % 8));
            }
            x += row.dx;
        }
        // Past the format's limit the rest is not read: the picture cannot
        // be packed, and reading on could take long for a large one.
        if (rows.order == ColourRowOrder::TopDown && !encoder.add_row(bits)) {
            return encoder.finish();
        }
    }
    if (std::string problem = rows.problem(); !problem.empty()) {
        return RunLengthPicture{{}, std::move(problem)};
    }
    if (std::string problem = census.problem(); !problem.empty()) {
        return RunLengthPicture{{}, std::move(problem)};
    }
    for (std::int64_t y = 0; rows.order == ColourRowOrder::Any && y < height; ++y) {
        const std::span<const std::uint8_t> stored =
            std::span(plane).subspan(static_cast<std::size_t>(y) * stride, stride);
        if (!encoder.add_row(stored)) {
            break;
        }
    }
    return encoder.finish();
}

} // namespace screenlift
