// The network's category through the Network List Manager and the firewall's verdict through
// INetFwPolicy2, and the verdict's rules apart from COM.
#include "windows_network_probe.h"

// The socket header goes first: windows.h would bring in the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <netfw.h>
#include <netlistmgr.h>
#include <objbase.h>
#include <oleauto.h>

#include <utility>

namespace pc_network::win32 {

namespace {

// HNetCfg.FwPolicy2; Debian's mingw-w64 declares it without defining it.
const CLSID clsidNetFwPolicy2 = {
    0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};

// Protocol numbers as firewall rules carry them. 17 is UDP's IP protocol number; 256 lies outside
// the 8-bit range of real ones and stands for any protocol.
constexpr long protocolUdp = 17;
constexpr long protocolAny = 256;

// Owns one COM reference and releases it at the end of the scope. It never calls AddRef: a pointer
// arrives through out() or outVoid() with a reference already counted for the receiver. Copying is
// deleted because two owners would release the same reference twice.
template <typename T>
class ComRef
{
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }

    T* operator->() const { return m_pointer; }
    T* get() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }
    T** out()
    {
        // The callee overwrites the slot without looking at it, so a pointer still held would
        // leak.
        reset();
        return &m_pointer;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }

private:
    void reset()
    {
        if (m_pointer)
            std::exchange(m_pointer, nullptr)->Release();
    }

    T* m_pointer = nullptr;
};

// Owns a string that a COM getter allocates. SysFreeString accepts null, so one that was never
// filled needs no check.
class Bstr
{
public:
    Bstr() = default;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(m_text); }

    BSTR* out()
    {
        SysFreeString(std::exchange(m_text, nullptr));
        return &m_text;
    }
    // The length comes from the BSTR itself, not from a search for a null. A null BSTR is a valid
    // way to say empty and becomes an empty string.
    std::wstring text() const { return m_text ? std::wstring(m_text, SysStringLen(m_text)) : L""; }

private:
    BSTR m_text = nullptr;
};

// Owns a VARIANT and whatever it holds. VariantClear releases a contained interface pointer, so
// code that wants to keep the object beyond this variant needs a reference of its own, as
// QueryInterface gives.
class Variant
{
public:
    Variant() { VariantInit(&m_value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&m_value); }

    VARIANT* out()
    {
        VariantClear(&m_value);
        return &m_value;
    }
    const VARIANT& get() const { return m_value; }

private:
    VARIANT m_value;
};

// COM on the calling thread for the length of one reading. A thread that already has another
// apartment keeps it: the objects used here are in-process and work in either.
class ComApartment
{
public:
    ComApartment() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment()
    {
        // Each successful CoInitializeEx needs one CoUninitialize, also when it returned S_FALSE
        // because COM was already running. After RPC_E_CHANGED_MODE nothing was added, and a call
        // here would undo someone else's initialization.
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }

    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

// Looks for the connection whose adapter GUID equals the given name and reports the category of
// its network. A failed step or no match at all gives unknown.
class NetworkListManagerReader final : public NetworkCategoryReader
{
public:
    Category categoryOf(const std::string& adapterName) override
    {
        GUID adapterId{};
        // Widening char by char is enough for the ASCII text of a GUID in braces; text of another
        // form is refused by IIDFromString below.
        std::wstring wideName(adapterName.begin(), adapterName.end());
        // Declared before the ComRef objects so that it is destroyed after them: interfaces must
        // be released while COM is still initialized on this thread.
        const ComApartment com;
        if (!com.usable() || FAILED(IIDFromString(wideName.data(), &adapterId)))
            return Category::unknown;
        ComRef<INetworkListManager> manager;
        if (FAILED(CoCreateInstance(__uuidof(NetworkListManager), nullptr, CLSCTX_ALL,
                                    __uuidof(INetworkListManager), manager.outVoid())))
            return Category::unknown;
        ComRef<IEnumNetworkConnections> connections;
        if (FAILED(manager->GetNetworkConnections(connections.out())) || !connections)
            return Category::unknown;
        for (;;) {
            ComRef<INetworkConnection> connection;
            ULONG fetched = 0;
            // The end of the list shows as S_FALSE, so an adapter without a listed connection ends
            // here.
            if (connections->Next(1, connection.out(), &fetched) != S_OK || fetched == 0)
                return Category::unknown;
            GUID id{};
            // A connection whose adapter cannot be read is skipped, since a later one may still
            // match. Once the adapter matches, a failure is final.
            if (FAILED(connection->GetAdapterId(&id)) || !IsEqualGUID(id, adapterId))
                continue;
            ComRef<INetwork> network;
            NLM_NETWORK_CATEGORY category{};
            if (FAILED(connection->GetNetwork(network.out())) || !network
                || FAILED(network->GetCategory(&category)))
                return Category::unknown;
            switch (category) {
            case NLM_NETWORK_CATEGORY_PUBLIC: return Category::publicNetwork;
            case NLM_NETWORK_CATEGORY_PRIVATE: return Category::privateNetwork;
            case NLM_NETWORK_CATEGORY_DOMAIN_AUTHENTICATED: return Category::domainNetwork;
            }
            return Category::unknown;
        }
    }
};

// Gives the profile bit that rule masks are tested against. Zero is no profile; inboundUdp takes
// it as the sign to ask which profiles are in force.
long profileOf(Category category)
{
    switch (category) {
    case Category::publicNetwork: return NET_FW_PROFILE2_PUBLIC;
    case Category::privateNetwork: return NET_FW_PROFILE2_PRIVATE;
    case Category::domainNetwork: return NET_FW_PROFILE2_DOMAIN;
    case Category::unknown: break;
    }
    return 0;
}

// Rule programs may name environment variables ("%ProgramFiles%\...").
std::wstring expanded(const std::wstring& path)
{
    if (path.find(L'%') == std::wstring::npos)
        return path;
    // The first call only asks for the size in characters, terminating null included; the second
    // fills the buffer.
    const DWORD size = ExpandEnvironmentStringsW(path.c_str(), nullptr, 0);
    if (size == 0)
        return path;
    std::wstring result(size, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(path.c_str(), result.data(), size);
    // More than size means the value grew between the two calls and did not fit.
    if (written == 0 || written > size)
        return path;
    // The count includes the terminating null. Left in the string, it would make samePath fail
    // against a path without one.
    result.resize(written - 1);
    return result;
}

// Path of the running executable, or empty when it cannot be read. A result as long as the buffer
// means the path was cut, so the buffer doubles from 260 characters: 520, 1040 and on to 33280,
// where it gives up.
std::wstring ownProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

// Copies one COM rule into a plain struct, so that judging needs no COM. One failed getter makes
// the whole rule absent, because a half-read rule could apply where the real one does not.
std::optional<FirewallRule> ruleFrom(INetFwRule& source)
{
    FirewallRule rule;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    NET_FW_RULE_DIRECTION direction{};
    NET_FW_ACTION action{};
    Bstr ports;
    Bstr application;
    Bstr service;
    if (FAILED(source.get_Enabled(&enabled)) || FAILED(source.get_Direction(&direction))
        || FAILED(source.get_Action(&action)) || FAILED(source.get_Protocol(&rule.protocol))
        || FAILED(source.get_LocalPorts(ports.out())) || FAILED(source.get_Profiles(&rule.profiles))
        || FAILED(source.get_ApplicationName(application.out()))
        || FAILED(source.get_ServiceName(service.out())))
        return std::nullopt;
    rule.enabled = enabled != VARIANT_FALSE;
    rule.inbound = direction == NET_FW_RULE_DIR_IN;
    rule.allow = action == NET_FW_ACTION_ALLOW;
    rule.localPorts = ports.text();
    rule.applicationName = expanded(application.text());
    rule.serviceName = service.text();
    return rule;
}

// Returns the complete rule list or nothing. A partial list could lack a block rule and turn a
// closed port into an open one.
std::optional<std::vector<FirewallRule>> readRules(INetFwPolicy2& policy)
{
    ComRef<INetFwRules> rules;
    ComRef<IUnknown> enumerator;
    ComRef<IEnumVARIANT> variants;
    if (FAILED(policy.get_Rules(rules.out())) || !rules
        || FAILED(rules->get__NewEnum(enumerator.out())) || !enumerator
        || FAILED(enumerator->QueryInterface(__uuidof(IEnumVARIANT), variants.outVoid())))
        return std::nullopt;
    std::vector<FirewallRule> result;
    for (;;) {
        // A new Variant each round, so the previous rule's dispatch pointer is released before the
        // next is fetched.
        Variant item;
        ULONG fetched = 0;
        const HRESULT next = variants->Next(1, item.out(), &fetched);
        if (next == S_FALSE || (next == S_OK && fetched == 0))
            return result;
        if (next != S_OK || item.get().vt != VT_DISPATCH || !item.get().pdispVal)
            return std::nullopt;
        ComRef<INetFwRule> source;
        if (FAILED(item.get().pdispVal->QueryInterface(__uuidof(INetFwRule), source.outVoid())))
            return std::nullopt;
        auto rule = ruleFrom(*source.get());
        if (!rule)
            return std::nullopt;
        result.push_back(std::move(*rule));
    }
}

// Reads the three profile-wide settings that judgeInboundUdp weighs along with the rules.
std::optional<FirewallProfilePolicy> policyOf(INetFwPolicy2& policy, long profile)
{
    const auto type = NET_FW_PROFILE_TYPE2(profile);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    VARIANT_BOOL blockAll = VARIANT_FALSE;
    NET_FW_ACTION defaultAction{};
    if (FAILED(policy.get_FirewallEnabled(type, &enabled))
        || FAILED(policy.get_BlockAllInboundTraffic(type, &blockAll))
        || FAILED(policy.get_DefaultInboundAction(type, &defaultAction)))
        return std::nullopt;
    return FirewallProfilePolicy{enabled != VARIANT_FALSE, blockAll != VARIANT_FALSE,
                                 defaultAction == NET_FW_ACTION_ALLOW};
}

// Reads the rules once per question, then judges them separately for each profile concerned. A
// failed read gives unknown, not a guess of open or closed.
class FirewallPolicyReader final : public FirewallRuleReader
{
public:
    PortVerdict inboundUdp(std::uint16_t port, Category category) override
    {
        const ComApartment com;
        if (!com.usable())
            return PortVerdict::unknown;
        ComRef<INetFwPolicy2> policy;
        if (FAILED(CoCreateInstance(clsidNetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER,
                                    __uuidof(INetFwPolicy2), policy.outVoid())))
            return PortVerdict::unknown;
        // A known category gives one bit. Otherwise Windows supplies the mask of current profiles,
        // which can hold several bits when the PC is on several networks at once.
        long profiles = profileOf(category);
        if (profiles == 0 && FAILED(policy->get_CurrentProfileTypes(&profiles)))
            return PortVerdict::unknown;
        const auto rules = readRules(*policy.get());
        if (!rules)
            return PortVerdict::unknown;
        const std::wstring program = ownProgramPath();

        // When the network's category is not known, a verdict holds only if every profile in
        // force agrees on it.
        std::optional<PortVerdict> verdict;
        for (const long profile : {long(NET_FW_PROFILE2_DOMAIN), long(NET_FW_PROFILE2_PRIVATE),
                                   long(NET_FW_PROFILE2_PUBLIC)}) {
            if ((profiles & profile) == 0)
                continue;
            const auto settings = policyOf(*policy.get(), profile);
            if (!settings)
                return PortVerdict::unknown;
            const PortVerdict each = judgeInboundUdp(*settings, *rules, profile, port, program);
            // For example, open under private and closed under public gives unknown.
            if (verdict && *verdict != each)
                return PortVerdict::unknown;
            verdict = each;
        }
        // Still empty when the mask held none of the three profiles.
        return verdict.value_or(PortVerdict::unknown);
    }
};

// Compares without regard to case, by code units and not by locale, as suits Windows paths. The
// size checks come first because CompareStringOrdinal takes its lengths as int.
bool samePath(std::wstring_view a, std::wstring_view b)
{
    return a.size() < 0x7fffffff && b.size() < 0x7fffffff
           && CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE)
                  == CSTR_EQUAL;
}

bool ruleApplies(const FirewallRule& rule, long profile, std::uint16_t port,
                 std::wstring_view ownProgram)
{
    // Profiles is a bit mask: with private as 2 and public as 4, a rule with 6 applies to both and
    // one with 2 is skipped for public.
    if (!rule.enabled || !rule.inbound || (rule.profiles & profile) == 0)
        return false;
    if (rule.protocol != protocolUdp && rule.protocol != protocolAny)
        return false;
    // Ports are compared only for UDP rules; a rule for any protocol is accepted without a look at
    // its port list.
    if (rule.protocol == protocolUdp && !portListIncludes(rule.localPorts, port))
        return false;
    // A rule bound to a service or to another program does not reach this one.
    if (!rule.serviceName.empty())
        return false;
    // With an empty ownProgram, only rules that name no program can apply.
    return rule.applicationName.empty() || samePath(rule.applicationName, ownProgram);
}

} // namespace

std::unique_ptr<NetworkCategoryReader> networkListManagerReader()
{
    return std::make_unique<NetworkListManagerReader>();
}

std::unique_ptr<FirewallRuleReader> firewallPolicyReader()
{
    return std::make_unique<FirewallPolicyReader>();
}

// Tries the comma-separated items in turn until one covers the port. With "80, 5000-5010" and port
// 5005, 80 does not match, the space is trimmed, and the range does.
bool portListIncludes(std::wstring_view ports, std::uint16_t port)
{
    // Absent for a rule that names no ports: all of them.
    if (ports.empty())
        return true;
    std::size_t start = 0;
    while (start <= ports.size()) {
        // For the last item find returns npos, which min turns into the end of the text. start
        // then becomes size + 1 and the loop ends.
        const std::size_t end = std::min(ports.find(L',', start), ports.size());
        std::wstring_view item = ports.substr(start, end - start);
        while (!item.empty() && item.front() == L' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == L' ')
            item.remove_suffix(1);
        if (item == L"*")
            return true;
        // A number or a range of numbers; keywords ("RPC", "Teredo") never name our port.
        unsigned long low = 0;
        unsigned long high = 0;
        std::size_t at = 0;
        // Reads digits from `at` on and leaves `at` behind them. It stops as soon as the value
        // passes 65535, so a long run of digits cannot overflow: "99999999" stops at 99999 and is
        // refused.
        const auto number = [&](unsigned long& value) {
            const std::size_t first = at;
            while (at < item.size() && item[at] >= L'0' && item[at] <= L'9' && value <= 65535)
                value = value * 10 + (item[at++] - L'0');
            return at > first && value <= 65535;
        };
        bool valid = number(low);
        // A single number is a range of one: "5353" becomes 5353 to 5353.
        high = low;
        if (valid && at < item.size() && item[at] == L'-') {
            ++at;
            high = 0;
            valid = number(high);
        }
        // The whole item must have been read, so "80x" does not count as 80. A reversed range such
        // as "90-80" matches no port.
        if (valid && at == item.size() && low <= port && port <= high)
            return true;
        start = end + 1;
    }
    return false;
}

// Goes from the broadest setting to the narrowest: a disabled firewall lets everything in,
// block-all overrides the rules, and only then do the rules count. It uses nothing but its
// arguments, so it can be run without COM.
PortVerdict judgeInboundUdp(const FirewallProfilePolicy& policy,
                            const std::vector<FirewallRule>& rules, long profile,
                            std::uint16_t port, std::wstring_view ownProgram)
{
    if (!policy.enabled)
        return PortVerdict::open;
    if (policy.blockAllInbound)
        return PortVerdict::closed;
    // A matching block rule wins over any allow rule, as in Windows' own evaluation.
    bool allowed = false;
    for (const FirewallRule& rule : rules) {
        if (!ruleApplies(rule, profile, port, ownProgram))
            continue;
        if (!rule.allow)
            return PortVerdict::closed;
        allowed = true;
    }
    // The default action matters only when no rule applied: with none matching and a default of
    // block, the port is closed.
    return allowed || policy.defaultInboundAllow ? PortVerdict::open : PortVerdict::closed;
}

} // namespace pc_network::win32
