// The network list with one row, for tests of the provisioning flow without a window.
#pragma once

#include "views/step_two_page.h"

#include <QString>

namespace zel::testing {

// The network list with one row, as far as the provisioning flow needs them; submit() does what
// a user does in the row's password dialog: type and press "Submit".
struct GuidedSetup
{
    GuidedSetup() { tile.setPage(&page); }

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
