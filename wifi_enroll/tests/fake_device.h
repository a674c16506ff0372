// A controller stand-in for tests inside a network namespace: hears the broadcasts on port 7001
// and answers to the provisioner's port on this machine.
#pragma once

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <vector>

class FakeDevice
{
public:
    FakeDevice()
    {
        m_socket.setProxy(QNetworkProxy::NoProxy);
        // Shared, so that several devices can listen in one namespace as real ones do on air.
        m_bound = m_socket.bind(QHostAddress::AnyIPv4, 7001,
                                QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    }

    bool isBound() const { return m_bound; }

    // Lengths of the broadcasts heard so far.
    const std::vector<int>& heard()
    {
        while (m_socket.hasPendingDatagrams())
            m_heard.push_back(static_cast<int>(m_socket.receiveDatagram(1024).data().size()));
        return m_heard;
    }

    void answer(const QByteArray& payload)
    {
        m_socket.writeDatagram(payload, QHostAddress::LocalHost, 18266);
    }

    static QByteArray payload(int firstByte, const QByteArray& bssidHex, const QByteArray& ip = {})
    {
        return QByteArray(1, static_cast<char>(firstByte)) + QByteArray::fromHex(bssidHex) + ip;
    }

private:
    QUdpSocket m_socket;
    bool m_bound = false;
    std::vector<int> m_heard;
};
