// The WLAN API's values that Debian's mingw-w64 headers do not have yet (WPA3, OWE, GCMP and
// the available-network flags), numbered as Windows defines them: DOT11_AUTH_ALGORITHM,
// DOT11_CIPHER_ALGORITHM and WLAN_AVAILABLE_NETWORK's dwFlags. Shared by the WLAN scanner and
// the PC-network probe.
#pragma once

#include <windows.h>

namespace wlan {

// WLAN_AVAILABLE_NETWORK_CONNECTED, WLAN_AVAILABLE_NETWORK_HAS_PROFILE
constexpr DWORD availableNetworkConnected = 0x00000001;
constexpr DWORD availableNetworkHasProfile = 0x00000002;

// DOT11_AUTH_ALGORITHM
constexpr DWORD authOpen = 1;
constexpr DWORD authSharedKey = 2;
constexpr DWORD authWpa = 3;
constexpr DWORD authWpaPsk = 4;
constexpr DWORD authWpaNone = 5;
constexpr DWORD authRsna = 6;
constexpr DWORD authRsnaPsk = 7;
constexpr DWORD authWpa3Enterprise192 = 8;
constexpr DWORD authWpa3Sae = 9;
constexpr DWORD authOwe = 10;
constexpr DWORD authWpa3Enterprise = 11;

// DOT11_CIPHER_ALGORITHM
constexpr DWORD cipherNone = 0x00;
constexpr DWORD cipherWep40 = 0x01;
constexpr DWORD cipherTkip = 0x02;
constexpr DWORD cipherCcmp = 0x04;
constexpr DWORD cipherWep104 = 0x05;
constexpr DWORD cipherBip = 0x06;
constexpr DWORD cipherGcmp = 0x08;
constexpr DWORD cipherGcmp256 = 0x09;
constexpr DWORD cipherCcmp256 = 0x0a;
constexpr DWORD cipherBipGmac128 = 0x0b;
constexpr DWORD cipherBipGmac256 = 0x0c;
constexpr DWORD cipherBipCmac256 = 0x0d;
constexpr DWORD cipherUseGroup = 0x100;
constexpr DWORD cipherWep = 0x101;

// Both enums leave the values from here on to the hardware vendors (_IHV_START).
constexpr DWORD ihvStart = 0x80000000;

} // namespace wlan
