// Answer datagrams come from anyone on the network while a run is on, so their decoding must
// hold for every payload and every request. Input: SSID and password as two strings in
// FuzzedDataProvider's random-length form (text, then a backslash and one other character),
// then the payload.
#include "fuzz_check.h"
#include "prepared_protocol.h"

#include "exceptions.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace wifi_enroll;
using zel_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string ssid = input.ConsumeRandomLengthString();
    const std::string password = input.ConsumeRandomLengthString();
    const std::vector<std::uint8_t> payload = input.ConsumeRemainingBytes<std::uint8_t>();

    std::optional<ProvisioningRequest> request;
    try {
        request = ProvisioningRequest::fromStrings(QString::fromStdString(ssid),
                                                   QString::fromStdString(password));
    } catch (const std::invalid_argument&) {
        return -1; // not a request that a run could carry; keep it out of the corpus
    }
    EspTouch protocol = zel_fuzz::preparedProtocol(*request);
    const auto expectedFirstByte = request->ssid().size() + request->password().size() + 9;

    std::optional<ProvisioningResponse> response;
    try {
        response = protocol.receive(payload);
    } catch (const InvalidProvisioningResponseDataException& error) {
        // A refusal is fine, but only for the two reasons that a run can survive.
        require(payload.size() < 7 || payload[0] != expectedFirstByte, "valid answer refused");
        require(!error.message().isEmpty(), "refusal without a message");
        return 0;
    }
    require(payload.size() >= 7 && payload[0] == expectedFirstByte, "invalid answer accepted");
    require(std::equal(response->bssid().begin(), response->bssid().end(), payload.begin() + 1),
            "BSSID not taken from bytes 1 to 6");
    require(response->ipAddress().has_value() == (payload.size() > 10),
            "address present for a short answer, or missing for a long one");
    if (response->ipAddress()) {
        require(std::equal(response->ipAddress()->begin(), response->ipAddress()->end(),
                           payload.begin() + 7),
                "address not taken from bytes 7 to 10");
    }
    require(!response->toString().isEmpty(), "response without a text form");

    // The worker hands every accepted answer to the de-duplication next.
    protocol.addResponse(*response);
    try {
        protocol.addResponse(*response);
        require(false, "repeated answer accepted");
    } catch (const ProvisioningResponseAlreadyReceivedError&) {}
    return 0;
}
