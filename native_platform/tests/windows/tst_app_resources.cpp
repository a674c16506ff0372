// The app's Windows resources, linked into this test exactly as into the app: the icon group
// made from the SVG, with the sizes Explorer and the Start menu ask for, and the version.
#include <windows.h>

#include <set>
#include <string>

#include "wine_test.h"

namespace {

#pragma pack(push, 2)
// Packed to 2 bytes, an entry takes 14 bytes and the first one starts at offset 6. With default
// alignment the DWORD would pad the entry to 16 and push the first to offset 8.
struct IconGroupEntry
{
    BYTE width;
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct IconGroup
{
    WORD reserved;
    WORD type;
    WORD count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

// Leaves size untouched when the resource is not found. The pointer leads into the loaded module,
// so callers must not free it.
const void* resource(LPCWSTR name, LPCWSTR type, DWORD* size)
{
    const HRSRC found = FindResourceW(nullptr, name, type);
    if (!found)
        return nullptr;
    *size = SizeofResource(nullptr, found);
    const HGLOBAL loaded = LoadResource(nullptr, found);
    return loaded ? LockResource(loaded) : nullptr;
}

std::string iconCase()
{
    DWORD size = 0;
    const auto* group =
        static_cast<const IconGroup*>(resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14), &size));
    if (!group || size < 6)
        return "no icon group 1";
    std::set<int> sizes;
    // The count comes from the resource itself, so each entry must also fit within its size: six
    // entries need 6 + 6 * 14 = 90 bytes.
    for (WORD i = 0; i < group->count && 6 + (i + 1) * sizeof(IconGroupEntry) <= size; ++i) {
        const IconGroupEntry& entry = group->entries[i];
        // The width is a single byte, which cannot hold 256, so the format stores that as 0.
        sizes.insert(entry.width == 0 ? 256 : entry.width);
        DWORD imageSize = 0;
        if (!resource(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3), &imageSize)
            || imageSize != entry.bytes)
            return "icon image " + std::to_string(entry.id) + " is missing or of another size";
    }
    // Further sizes in the icon are accepted; only a missing one fails.
    for (const int wanted : {16, 24, 32, 48, 64, 256}) {
        if (!sizes.count(wanted))
            return "no " + std::to_string(wanted) + " px image in the icon";
    }
    return {};
}

std::string versionCase()
{
    DWORD size = 0;
    const auto* version =
        static_cast<const wchar_t*>(resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16), &size));
    if (!version)
        return "no version resource";
    // The version block is binary with zeros between its strings. Built with an explicit length,
    // the text runs past them and the search covers the whole block.
    const std::wstring text(version, size / sizeof(wchar_t));
    if (text.find(L"ZEL Irrigation Control") == std::wstring::npos)
        return "the version resource does not name the product";
    return {};
}

} // namespace

int main()
{
    WineTestRun run;
    run.report("icon group with 16 to 256 px images", iconCase());
    run.report("version resource names the product", versionCase());
    return run.finish();
}
