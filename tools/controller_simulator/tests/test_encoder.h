// A small ESP-Touch encoder of the tests' own, written from the protocol's description, so that
// the decoder is checked against more requests than the one whose lengths are known by heart.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace test_encoder {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

inline std::uint8_t crc8(const Bytes& data)
{
    std::uint8_t crc = 0;
    for (const std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
    }
    return crc;
}

inline std::array<int, 3> dataCode(std::uint8_t value, int index)
{
    const std::uint8_t crc = crc8({value, static_cast<std::uint8_t>(index)});
    return {16 * (crc >> 4) + (value >> 4) + 40, 296 + index,
            16 * (crc & 0x0F) + (value & 0x0F) + 40};
}

// The data values of a request by index: header, XOR, address, password, SSID, BSSID.
inline Bytes indexedValues(const Bytes& ssid, const Bytes& password, const Bytes& bssid)
{
    const auto total = static_cast<std::uint8_t>(ssid.size() + password.size() + 9);
    Bytes values{total,      static_cast<std::uint8_t>(password.size()),
                 crc8(ssid), crc8(bssid),
                 0,          255,
                 255,        255,
                 255};
    // Sized once and filled: GCC 12 at -O3 takes inserts behind the nine-byte initialiser for
    // writes past its end (-Warray-bounds).
    const std::size_t header = values.size();
    values.resize(header + password.size() + ssid.size() + bssid.size());
    const auto passwordAt = values.begin() + static_cast<std::ptrdiff_t>(header);
    const auto ssidAt = std::copy(password.begin(), password.end(), passwordAt);
    const auto bssidAt = std::copy(ssid.begin(), ssid.end(), ssidAt);
    std::copy(bssid.begin(), bssid.end(), bssidAt);
    std::uint8_t xorOfItems = 0;
    for (auto at = values.begin(); at != bssidAt; ++at) {
        if (at != values.begin() + 4)
            xorOfItems ^= *at;
    }
    values[4] = xorOfItems;
    return values;
}

// The guide codes and the data codes in sending order: the codes of indices 0 to T - 1, with
// BSSID code k put in before code 5 + 4k, or at the end where the list is too short for that.
inline std::vector<int> arrange(const Bytes& values)
{
    const int total = static_cast<int>(values.size()) - 6;
    std::vector<std::array<int, 3>> codes;
    for (int i = 0; i < total; ++i)
        codes.push_back(dataCode(values[static_cast<std::size_t>(i)], i));
    for (int k = 0; k < 6; ++k) {
        const auto code = dataCode(values[static_cast<std::size_t>(total + k)], total + k);
        const auto position =
            std::min<std::size_t>(5 + 4 * static_cast<std::size_t>(k), codes.size());
        codes.insert(codes.begin() + static_cast<std::ptrdiff_t>(position), code);
    }
    std::vector<int> blocks{515, 514, 513, 512};
    for (const auto& code : codes)
        blocks.insert(blocks.end(), code.begin(), code.end());
    return blocks;
}

inline std::vector<int> encode(const Bytes& ssid, const Bytes& password, const Bytes& bssid)
{
    return arrange(indexedValues(ssid, password, bssid));
}

} // namespace test_encoder
