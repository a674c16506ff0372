// Records what the protocol sends instead of putting it on the network.
#pragma once

#include "datagram_socket.h"

#include <vector>

// Appends each send to a public list in call order; once a test sets the closed flag, later sends
// record nothing and report zero bytes.
class FakeSocket final : public wifi_enroll::DatagramSocket
{
public:
    struct Sent
    {
        QByteArray datagram;
        QHostAddress address;
        std::uint16_t port;
        int interfaceIndex;
    };

    std::int64_t send(const QByteArray& datagram, const QHostAddress& address, std::uint16_t port,
                      int interfaceIndex) override
    {
        // Zero is also what an empty datagram returns while open.
        if (closed)
            return 0;
        sent.push_back({datagram, address, port, interfaceIndex});
        return datagram.size();
    }

    std::vector<Sent> sent;
    bool closed = false;
};
