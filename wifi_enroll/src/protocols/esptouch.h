// The ESP-Touch encoding of a request into datagram lengths, and the decoding of its answers.
#pragma once

#include "../protocol.h"

#include <array>
#include <cstdint>
#include <vector>

namespace wifi_enroll {

class EspTouch final : public Protocol
{
public:
    explicit EspTouch(std::shared_ptr<const Clock> clock = systemClock())
        : Protocol(std::move(clock))
    {}
    EspTouch(const EspTouch&) = default;
    EspTouch& operator=(const EspTouch&) = default;

    // Fills the block list from the installed request; once per run, before the first send.
    void prepare();

    ProvisioningResponse receive(std::span<const std::uint8_t> data) const override;
    // receive's checks without its error texts, which spell out the whole payload: cheap enough
    // to run on every datagram of a flood.
    bool mayBeResponse(std::span<const std::uint8_t> data) const;
    // Fixed text: log readers match it.
    QString toString() const override { return QStringLiteral("EspTouch"); }

private:
    std::vector<int> dataCodes() const;
    static std::array<std::uint16_t, 3> dataCode(int value, int index);

    SetOnce<int> m_expectedResponseFirstByte{"expectedResponseFirstByte"};
};

} // namespace wifi_enroll
