// Small judgements on a snapshot that the findings and the broadcast choice share.
#include "network_snapshot.h"

namespace pc_network {

Band bandOf(int frequencyMHz)
{
    if (frequencyMHz >= 2400 && frequencyMHz < 2500)
        return Band::band2_4GHz;
    // The upper end is exclusive so that the bands meet without overlap: 5924 is 5 GHz, 5925 is 6
    // GHz.
    if (frequencyMHz >= 4900 && frequencyMHz < 5925)
        return Band::band5GHz;
    if (frequencyMHz >= 5925 && frequencyMHz <= 7125)
        return Band::band6GHz;
    return Band::unknown;
}

bool wifiCarriesLimitedBroadcast(const NetworkSnapshot& snapshot)
{
    if (!snapshot.wifi || !snapshot.limitedBroadcastAdapter)
        return false;
    const Adapter& wifi = snapshot.wifi->adapter;
    const Adapter& carrier = *snapshot.limitedBroadcastAdapter;
    // An index of 0 means not known. Two known indexes settle it alone, even if the names differ;
    // otherwise the names decide, and empty ones never match.
    if (wifi.index != 0 && carrier.index != 0)
        return wifi.index == carrier.index;
    return !wifi.name.isEmpty() && wifi.name == carrier.name;
}

} // namespace pc_network
