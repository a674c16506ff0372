// Junk at full rate to the provisioner's port on this machine, from a thread of its own, as a
// hostile neighbour would send it. Only for tests inside a network namespace.
#pragma once

#include <QNetworkProxy>
#include <QUdpSocket>

#include <atomic>
#include <cstdint>
#include <thread>

class DatagramFlood
{
public:
    // The largest payload that fits an Ethernet frame unfragmented.
    static constexpr int payloadSize = 1472;

    DatagramFlood() = default;
    ~DatagramFlood() { stop(); }
    DatagramFlood(const DatagramFlood&) = delete;
    DatagramFlood& operator=(const DatagramFlood&) = delete;

    void start()
    {
        stop();
        m_running = true;
        m_thread = std::thread([this] {
            QUdpSocket socket;
            socket.setProxy(QNetworkProxy::NoProxy);
            // No answer starts with 255: a request's total is at most 32 + 64 + 9.
            QByteArray junk(payloadSize, Qt::Uninitialized);
            for (int i = 0; i < junk.size(); ++i)
                junk[i] = static_cast<char>(255 - i * 37);
            while (m_running.load(std::memory_order_relaxed)) {
                if (socket.writeDatagram(junk, QHostAddress::LocalHost, 18266) == payloadSize)
                    m_sent.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }

    // Returns the number sent since the flood was made.
    std::int64_t stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
        return m_sent;
    }

private:
    std::atomic<bool> m_running{false};
    std::atomic<std::int64_t> m_sent{0};
    std::thread m_thread;
};
