// The mock NetworkManager and firewalld of one scenario (mock_pc_network.py), as a process that
// the test starts and that goes away with this object.
#pragma once

#include "mock_network_manager_process.h"

#include <QByteArray>
#include <QString>

namespace pc_network::testing {

class MockServices
{
public:
    // Empty on success, else what went wrong.
    QString start(const QByteArray& scenario)
    {
        return m_mock.start({QString::fromUtf8(scenario)});
    }

private:
    zel_testing::MockNetworkManager m_mock{QStringLiteral(MOCK_PC_NETWORK)};
};

} // namespace pc_network::testing
