// wifi-enroll's options, command by command: each parser turns a command's arguments into the
// options its runner needs, or into what the tool prints and returns instead (its help, or why
// the options are refused). Parsing has no side effect, so a test calls it without a process.
#pragma once

#include "neighbour_table.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace wifi_enroll_cli {

constexpr int exitHelp = 0;
constexpr int exitBadOptions = 2;

// The end of a command before it runs: the exact text for each stream, ready for the console
// (outside text in it already escaped), and the process exit code.
struct CommandExit
{
    int exitCode = exitHelp;
    QString output;
    QString errors;

    bool operator==(const CommandExit&) const = default;
};

template <typename Options>
using Parsed = std::variant<Options, CommandExit>;

struct ProvisionOptions
{
    QString ssid;
    std::optional<int> timeoutMs; // absent: wait for an answer as long as it takes
    std::optional<QString> interfaceName;
    bool verbose = false;
    // The password this computer keeps for the network, in place of the prompt.
    bool savedPassword = false;
    // Moves the WiFi adapter to its network's 2.4 GHz band for this run, and back at its end.
    bool use24GHz = false;

    bool operator==(const ProvisionOptions&) const = default;
};

struct FindOptions
{
    pc_network::MacAddress bssid{};
    std::optional<QString> interfaceName;

    bool operator==(const FindOptions&) const = default;
};

struct ScanOptions
{
    bool json = false;

    bool operator==(const ScanOptions&) const = default;
};

// `status`: each value absent means the app's stored one (and the system's route).
struct StatusOptions
{
    std::optional<QString> ip;
    std::optional<pc_network::MacAddress> bssid;
    std::optional<QString> interfaceName;
    bool find = false;

    bool operator==(const StatusOptions&) const = default;
};

// `report` takes no options: it prints the support report.
struct ReportOptions
{
    bool operator==(const ReportOptions&) const = default;
};

// An error line of each command as the tool prints it: one line, whatever outside text the
// message quotes (an option's value, an adapter name, a socket error).
QString provisionErrorLine(const QString& message);
QString findErrorLine(const QString& message);
QString statusErrorLine(const QString& message);

// Each takes the command's arguments, the command name first.
Parsed<ProvisionOptions> parseProvisionOptions(const QStringList& arguments);
Parsed<FindOptions> parseFindOptions(const QStringList& arguments);
Parsed<ScanOptions> parseScanOptions(const QStringList& arguments);
Parsed<ReportOptions> parseReportOptions(const QStringList& arguments);
Parsed<StatusOptions> parseStatusOptions(const QStringList& arguments);

} // namespace wifi_enroll_cli
