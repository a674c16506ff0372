// The table is built once, on first use; C++ makes that initialisation thread-safe, and after it
// the table is only read, so workers on any thread may share it.
#include "crc.h"

#include <array>

namespace wifi_enroll {

namespace {

using Table = std::array<std::uint16_t, 256>;

Table buildTable()
{
    Table table{};
    for (int i = 0; i < 256; ++i) {
        int remainder = i;
        for (int bit = 0; bit < 8; ++bit)
            remainder = (remainder & 1) ? (remainder >> 1) ^ 0x8C : remainder >> 1;
        table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(remainder);
    }
    return table;
}

const Table& table()
{
    static const Table instance = buildTable();
    return instance;
}

template <typename Byte>
int calculateOver(std::span<const Byte> bytes)
{
    const Table& lookup = table();
    int crc = 0;
    for (Byte byte : bytes)
        crc = lookup[static_cast<std::size_t>((crc ^ (static_cast<int>(byte) & 0xFF)) & 0xFF)];
    return crc;
}

} // namespace

int Crc::calculate(std::span<const std::uint8_t> bytes)
{
    return calculateOver(bytes);
}

int Crc::calculate(std::span<const std::int8_t> bytes)
{
    return calculateOver(bytes);
}

} // namespace wifi_enroll
