// CRC-8/MAXIM, the checksum that the ESP-Touch codes carry.
#pragma once

#include <cstdint>
#include <span>

namespace wifi_enroll {

class Crc
{
public:
    static int calculate(std::span<const std::uint8_t> bytes);
    // The request keeps its bytes signed; only their low 8 bits count.
    static int calculate(std::span<const std::int8_t> bytes);
};

} // namespace wifi_enroll
