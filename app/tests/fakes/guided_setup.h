// The network list with one row, for tests of the provisioning flow without a window.
#pragma once

#include "views/step_two_page.h"

#include <QString>
#include <QTest>

namespace zel::testing {

// The network list with one row, as far as the provisioning flow needs them; submit() does what
// a user does in the row's password dialog: type and press "Submit".
struct GuidedSetup
{
    // A Submit waits for the PC's network snapshot, which the page reads when it opens: the
    // tests' Submit comes after it, as a user's does.
    GuidedSetup()
    {
        tile.setPage(&page);
        if (!QTest::qWaitFor([this] { return page.provisioning()->networkSnapshotKnown(); }, 5000))
            qWarning("the network snapshot did not arrive: a Submit will wait for it");
    }

    void submit(const QString& ssid, const QString& password)
    {
        tile.setSsid(ssid);
        tile.openPasswordDialog();
        tile.setPassword(password);
        tile.submit();
    }

    ProvisioningFlow& flow() { return *page.provisioning(); }

    StepTwoPageState page;
    AccessPointTileState tile;
};

} // namespace zel::testing
