// ESP-Touch: guide codes, then one three-length code per byte, each carrying its own sequence
// index and a CRC, so that a controller can rebuild the request from lengths seen in any order.
#include "esptouch.h"

#include "../exceptions.h"

#include <algorithm>
#include <stdexcept>

namespace wifi_enroll {

namespace {

constexpr int xorCodeIndex = 4;
constexpr int valueOffset = 40;

template <typename Codes>
void insertCode(std::vector<int>& list, std::size_t position, const Codes& code)
{
    // Inserting the range directly trips GCC 12's -Wmaybe-uninitialized at -O3 (a false
    // positive inside std::vector); making room first and copying says the same thing.
    const auto at =
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), code.size(), 0);
    std::copy(code.begin(), code.end(), at);
}

} // namespace

void EspTouch::prepare()
{
    const ProvisioningRequest& req = request();
    m_expectedResponseFirstByte.set(
        static_cast<int>(req.ssid().size() + req.password().size() + 9));
    std::vector<int>& blocks = mutableBlocks();
    for (int guide : {515, 514, 513, 512})
        blocks.push_back(guide);
    const std::vector<int> codes = dataCodes();
    blocks.insert(blocks.end(), codes.begin(), codes.end());
}

std::vector<int> EspTouch::dataCodes() const
{
    const ProvisioningRequest& req = request();
    const int total = static_cast<int>(req.ssid().size() + req.password().size() + 9);

    std::vector<int> items = {total, static_cast<int>(req.password().size()), crc(req.ssid()),
                              crc(req.bssid())};
    const quint32 address = broadcastAddress().toIPv4Address();
    for (int shift : {24, 16, 8, 0})
        items.push_back(static_cast<int>((address >> shift) & 0xFF));
    for (std::int8_t byte : req.password())
        items.push_back(byte);
    for (std::int8_t byte : req.ssid())
        items.push_back(byte);

    std::vector<int> list;
    int index = 0;
    int accumulator = 0;
    for (int item : items) {
        const int value = item & 0xFF;
        const auto code = dataCode(value, index);
        list.insert(list.end(), code.begin(), code.end());
        accumulator ^= value;
        index = index == xorCodeIndex - 1 ? xorCodeIndex + 1 : index + 1;
    }

    insertCode(list, 12, dataCode(accumulator, xorCodeIndex));

    for (int k = 0; k < 6; ++k) {
        // With fewer than 11 SSID and password bytes the last BSSID code's place lies past the
        // end of the list; the code carries its own index, so appending it loses nothing, whereas
        // refusing would leave the user waiting for a broadcast that never starts.
        const std::size_t position =
            std::min<std::size_t>(15 + 12 * static_cast<std::size_t>(k), list.size());
        insertCode(list, position,
                   dataCode(req.bssid()[static_cast<std::size_t>(k)] & 0xFF, total + k));
    }
    return list;
}

std::array<std::uint16_t, 3> EspTouch::dataCode(int value, int index)
{
    // Fixed text: callers match it exactly.
    if (index > 127)
        throw std::invalid_argument("Invalid index (> 127)");
    const auto [valueHigh, valueLow] = split8(value);
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(value & 0xFF),
                                               static_cast<std::uint8_t>(index & 0xFF)};
    const auto [crcHigh, crcLow] = split8(crc(bytes));
    return {static_cast<std::uint16_t>(merge8(crcHigh, valueHigh) + valueOffset),
            static_cast<std::uint16_t>(merge16(index) + valueOffset),
            static_cast<std::uint16_t>(merge8(crcLow, valueLow) + valueOffset)};
}

ProvisioningResponse EspTouch::receive(std::span<const std::uint8_t> data) const
{
    ProvisioningResponse response = Protocol::receive(data);
    const int expected = m_expectedResponseFirstByte.get();
    if (data[0] != expected) {
        // Fixed text, missing space and stray "}" included: callers match it; do not correct it.
        throw InvalidProvisioningResponseDataException(
            QStringLiteral("Invalid data(") + payloadText(data) + QStringLiteral("): [0] != ")
            + QString::number(expected) + QStringLiteral("}"));
    }
    if (data.size() > 10)
        response = response.withIpAddress({data[7], data[8], data[9], data[10]});
    return response;
}

bool EspTouch::mayBeResponse(std::span<const std::uint8_t> data) const
{
    return data.size() >= 7 && data[0] == m_expectedResponseFirstByte.get();
}

} // namespace wifi_enroll
