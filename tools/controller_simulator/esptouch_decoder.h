// Recovers an ESP-Touch request from the lengths of the datagrams that carry it, the way a
// controller in Setup Mode does. Kept free of Qt so that tests and fuzz targets call it directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace controller_sim {

struct DecodedRequest
{
    std::vector<std::uint8_t> ssid;
    std::vector<std::uint8_t> password;
    std::vector<std::uint8_t> bssid;
    int totalLength = 0;

    bool operator==(const DecodedRequest&) const = default;
};

// Listens to an endless cycle of datagram lengths from any point on. A data value counts only
// when its code passes its CRC and its neighbours show that no datagram of the code was lost;
// the request is reported only when the header and the XOR code agree with all values. Every
// input is safe and the memory used is fixed.
class EspTouchDecoder
{
public:
    // Takes the length of the next datagram; returns the request once it is complete and
    // consistent. After a report the decoder starts over, so the next report needs a fresh
    // set of codes.
    std::optional<DecodedRequest> feed(int datagramLength);
    void reset();

private:
    static constexpr int maxIndex = 127;
    static constexpr int window = 5;

    struct Slot
    {
        bool present = false;
        // Two codes with different values but valid CRCs for one index mean that at least
        // one of them was a false match; such an index counts again only once the same value
        // has come twice in a row.
        bool disputed = false;
        std::uint8_t value = 0;
        std::uint8_t agreeing = 0;

        bool settled() const { return present && (!disputed || agreeing >= 2); }
    };

    void accept(int index, std::uint8_t value);
    std::optional<DecodedRequest> assemble() const;

    std::array<int, window> recent{};
    int heard = 0;
    std::array<Slot, maxIndex + 1> indexSlots{};
};

// Decodes a recorded sequence of lengths, for example one cycle of a block list, as if the
// cycle started over after it. Returns the first request found.
std::optional<DecodedRequest> decodeBlocks(const std::vector<int>& lengths);

} // namespace controller_sim
