// Decoding of the ESP-Touch datagram lengths; see esptouch_decoder.h for the guarantees.
#include "esptouch_decoder.h"

#include <algorithm>

namespace controller_sim {

namespace {

// The two ranges do not overlap, so a length alone tells its role: 40 to 295 carries a byte from 0
// to 255, and 296 to 423 an index from 0 to 127.
constexpr int outerOffset = 40;
constexpr int outerLast = 295;
constexpr int middleFirst = 296;
constexpr int middleLast = 423;
constexpr int ssidCrcIndex = 2;
constexpr int bssidCrcIndex = 3;
constexpr int xorIndex = 4;
constexpr int passwordFirstIndex = 9;
constexpr int bssidSize = 6;

bool isOuter(int length)
{
    return length >= outerOffset && length <= outerLast;
}
bool isMiddle(int length)
{
    return length >= middleFirst && length <= middleLast;
}

// CRC-8 taken lowest bit first, starting at 0, so empty data gives 0.
std::uint8_t crc8(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C)
                            : static_cast<std::uint8_t>(crc >> 1);
    }
    return crc;
}

} // namespace

std::optional<DecodedRequest> EspTouchDecoder::feed(int datagramLength)
{
    // The window slides by one length per call, so a code is found at whatever point listening
    // began.
    std::shift_left(recent.begin(), recent.end(), 1);
    recent.back() = datagramLength;
    heard = std::min(heard + 1, window);
    if (heard < window)
        return std::nullopt;

    // The code is the middle three lengths. It is judged only when the length after it has
    // arrived, one datagram late.
    const auto [before, first, middle, third, after] = recent;
    if (!isMiddle(middle) || !isOuter(first) || !isOuter(third))
        return std::nullopt;
    // A middle value right before or after the code means a datagram went missing, so that
    // an outer value of a neighbouring code stands in for one of this code's own.
    if (isMiddle(before) || isMiddle(after))
        return std::nullopt;

    // Each outer length holds a CRC half above a value half. Lengths 249, 296, 156 give high 0xD1
    // and low 0x74, hence value 0x14, index 0 and CRC 0xD7, which matches the CRC of the bytes
    // 0x14, 0x00.
    const int high = first - outerOffset;
    const int low = third - outerOffset;
    const auto value = static_cast<std::uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
    const auto index = static_cast<std::uint8_t>(middle - middleFirst);
    const auto crc = static_cast<std::uint8_t>((high & 0xF0) | (low >> 4));
    const std::uint8_t checked[] = {value, index};
    if (crc8(checked, sizeof checked) != crc)
        return std::nullopt;

    accept(index, value);
    auto request = assemble();
    if (request)
        reset();
    return request;
}

void EspTouchDecoder::reset()
{
    recent = {};
    heard = 0;
    indexSlots = {};
}

void EspTouchDecoder::accept(int index, std::uint8_t value)
{
    Slot& slot = indexSlots[static_cast<std::size_t>(index)];
    if (!slot.present) {
        slot.present = true;
        slot.value = value;
        slot.agreeing = 1;
    } else if (slot.value == value) {
        // Capped at 2, which is all settled() asks for, so endless repeats cannot overflow the
        // byte.
        slot.agreeing = static_cast<std::uint8_t>(std::min(slot.agreeing + 1, 2));
    } else {
        // The dispute lasts until reset(). Values 7, 9, 9 settle on 9, while 7, 9, 7 leaves the
        // index unsettled.
        slot.value = value;
        slot.agreeing = 1;
        slot.disputed = true;
    }
}

std::optional<DecodedRequest> EspTouchDecoder::assemble() const
{
    if (!indexSlots[0].settled() || !indexSlots[1].settled())
        return std::nullopt;
    const int total = indexSlots[0].value;
    const int passwordLength = indexSlots[1].value;
    // The total covers the nine leading items, password and SSID, but not the BSSID after them.
    // With total 20 and password length 8, the password is at 9 to 16, the SSID at 17 to 19 and
    // the BSSID at 20 to 25. The upper bound keeps the last BSSID index within the slots, so total
    // is at most 122.
    if (total < passwordFirstIndex + passwordLength || total + bssidSize - 1 > maxIndex)
        return std::nullopt;
    for (int i = 0; i < total + bssidSize; ++i) {
        if (!indexSlots[static_cast<std::size_t>(i)].settled())
            return std::nullopt;
    }

    const auto values = [this](int from, int to) {
        std::vector<std::uint8_t> bytes;
        for (int i = from; i < to; ++i)
            bytes.push_back(indexSlots[static_cast<std::size_t>(i)].value);
        return bytes;
    };
    DecodedRequest request;
    request.totalLength = total;
    request.password = values(passwordFirstIndex, passwordFirstIndex + passwordLength);
    request.ssid = values(passwordFirstIndex + passwordLength, total);
    request.bssid = values(total, total + bssidSize);

    if (crc8(request.ssid.data(), request.ssid.size()) != indexSlots[ssidCrcIndex].value
        || crc8(request.bssid.data(), request.bssid.size()) != indexSlots[bssidCrcIndex].value)
        return std::nullopt;
    std::uint8_t xorOfItems = 0;
    // The XOR leaves out its own slot and the BSSID, which has its own CRC.
    for (int i = 0; i < total; ++i) {
        if (i != xorIndex)
            xorOfItems ^= indexSlots[static_cast<std::size_t>(i)].value;
    }
    if (xorOfItems != indexSlots[xorIndex].value)
        return std::nullopt;
    return request;
}

std::optional<DecodedRequest> decodeBlocks(const std::vector<int>& lengths)
{
    EspTouchDecoder decoder;
    for (const int length : lengths) {
        if (auto request = decoder.feed(length))
            return request;
    }
    // The cycle starts over with the first guide code, which also closes the last code.
    return decoder.feed(515);
}

} // namespace controller_sim
