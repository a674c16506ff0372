// Whatever the user types, an accepted request must reach a controller unchanged: the block
// list is decoded the way a controller in Setup Mode decodes the lengths it hears, and must
// give back the same SSID and password bytes. Input: the SSID in FuzzedDataProvider's
// random-length string form (text, then a backslash and one other character), then the password.
// Before any Qt header: the decoder has a member named "slots", which Qt's keyword macro eats.
#include "esptouch_decoder.h"

#include "fuzz_check.h"
#include "prepared_protocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <stdexcept>
#include <vector>

using namespace wifi_enroll;
using zel_fuzz::require;

namespace {

std::vector<std::uint8_t> unsignedBytes(const std::vector<std::int8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> utf8Bytes(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return {utf8.begin(), utf8.end()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString ssidText = QString::fromStdString(input.ConsumeRandomLengthString());
    const QString passwordText = QString::fromStdString(input.ConsumeRemainingBytesAsString());
    const std::vector<std::uint8_t> ssid = utf8Bytes(ssidText);
    const std::vector<std::uint8_t> password = utf8Bytes(passwordText);
    const bool withinLimits = ssid.size() <= 32 && password.size() >= 8 && password.size() <= 64;

    std::optional<ProvisioningRequest> request;
    try {
        request = ProvisioningRequest::fromStrings(ssidText, passwordText);
    } catch (const std::invalid_argument&) {
        require(!withinLimits, "request within the byte limits refused");
        return 0;
    }
    require(withinLimits, "request beyond the byte limits accepted");
    require(unsignedBytes(request->ssid()) == ssid, "SSID is not its UTF-8 bytes");
    require(unsignedBytes(request->password()) == password, "password is not its UTF-8 bytes");

    const EspTouch protocol = zel_fuzz::preparedProtocol(*request);
    const std::vector<int>& blocks = protocol.blocks();
    const int total = static_cast<int>(ssid.size() + password.size() + 9);
    require(blocks.size() == 4 + 3 * static_cast<std::size_t>(total + 6),
            "block list of the wrong size");
    require(std::vector<int>(blocks.begin(), blocks.begin() + 4)
                == std::vector<int>{515, 514, 513, 512},
            "guide codes missing at the head");

    // A copy whose capacity is its size: AddressSanitizer sees reads past a vector's end only
    // when no spare capacity follows it.
    const auto decoded =
        controller_sim::decodeBlocks(std::vector<int>(blocks.begin(), blocks.end()));
    require(decoded.has_value(), "block list does not decode");
    require(decoded->ssid == ssid, "decoded SSID differs");
    require(decoded->password == password, "decoded password differs");
    require(decoded->bssid == std::vector<std::uint8_t>(6, 0),
            "decoded BSSID is not six zero bytes");
    require(decoded->totalLength == total, "decoded total length differs");
    return 0;
}
