// Oracle server texts and network aliases (tnsnames.ora) resolved to a host, port and database.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace db {

/// One address a server listens on.
struct ServerEndpoint {
    std::string Host;
    int Port = 0;
    /// The SID or service name of the description the address belongs to.
    std::string Database;
    bool ByServiceName = false;
};

/// Where a logon goes.
struct ServerAddress {
    std::string Host;
    int Port = 0;
    /// The further addresses of a network alias (an address list with failover on, or a
    /// description list), tried in order when the ones before cannot be reached.
    std::vector<ServerEndpoint> MoreAddresses;
    /// The network alias the address comes from; empty for a "host:port:SID" text.
    std::string Alias;
    /// The SID or service name; the stand-in server's database of that name.
    std::string Database;
    /// The name is a service name (":sn=", "/service", SERVICE_NAME): an unknown one is ORA-12514,
    /// an unknown SID ORA-12505.
    bool ByServiceName = false;
};

/// The tnsnames.ora to read: $TNS_ADMIN/tnsnames.ora, else /etc/tnsnames.ora, else
/// $ORACLE_HOME/network/admin/tnsnames.ora, else $ORACLE_HOME/net80/admin/tnsnames.ora; the first
/// that exists (a folder, pipe or device too, which reading then refuses), or empty.
std::string FindTnsNamesFile();

/// The address of Alias in the file: the HOST and PORT of each of its ADDRESS nodes in file order
/// (PORT 1521 when the address has none; only the first when FAILOVER is off), the SID or
/// SERVICE_NAME of its connect data. Names compare ignoring case, and a name matches with or
/// without its domain ("ORCL" finds "ORCL.WORLD"). nullopt when the file or the alias is missing
/// or has no host. IFILE lines include further files. Throws EDatabaseError naming the file, and
/// the IFILE line that included it, when one is not a regular file, when the files are larger
/// than 16 MiB together, nest their parentheses too deep or hold too many parts, and naming the
/// line of a "(" or ")" where an alias name is expected or of names without "=" and a descriptor;
/// naming the alias and line for a PORT that is not a number from 1 to 65535 and for a HOST or
/// PORT given twice in one ADDRESS; naming both lines for an alias defined twice. Also naming
/// the line: a name given a bare value (only IFILE takes one), an IFILE of no file, and in the
/// alias's entry a parameter of no known name, a "(" without one, a value beside parameters, an
/// ADDRESS without a HOST (unless IPC or BEQ), an empty HOST, a HOST or PORT outside the ADDRESS
/// nodes of an entry that has some, and an ADDRESS inside another; naming the alias for an entry
/// of local (IPC or BEQ) addresses alone. An IFILE name may stand between one pair of quotes.
std::optional<ServerAddress> LookupTnsAlias(const std::string& FileName, const std::string& Alias);

/// The alias names of the file in file order (commented lines skipped). Throws as LookupTnsAlias.
std::vector<std::string> ListTnsAliases(const std::string& FileName);

/// Resolves a connection's server text (see Connection). Throws EDatabaseError
/// "ORA-12154: TNS:could not resolve the connect identifier specified" for a text that is neither a
/// "host:port:SID" form nor a known alias (unless Port is set, see Connection).
ServerAddress ResolveServerText(const std::string& Server, int Port, const std::string& Database);

} // namespace db
