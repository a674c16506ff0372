// An independent, bit-by-bit rendering of one data code, so that tests can check the codes whose
// values depend on the password without copying the library's table-driven code.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

inline int referenceCrc8(std::initializer_list<int> bytes)
{
    int crc = 0;
    for (int byte : bytes) {
        crc ^= byte & 0xFF;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1;
    }
    return crc;
}

inline std::array<int, 3> referenceDataCode(int value, int index)
{
    const int crc = referenceCrc8({value, index});
    return {(crc & 0xF0) + ((value & 0xF0) >> 4) + 40, 256 + index + 40,
            ((crc & 0x0F) << 4) + (value & 0x0F) + 40};
}
