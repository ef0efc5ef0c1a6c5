// Server texts and tnsnames.ora entries.
#include "platform/db/TnsNames.h"

#include "platform/text/TextBasics.h"
#include "platform/db/OracleErrors.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace db {

namespace {

std::optional<int> ParsePort(const std::string& Text) {
    std::string Digits = TrimBlanksAndBreaks(Text);
    if (Digits.empty() || Digits.size() > 5)
        return std::nullopt;
    int Value = 0;
    for (char Ch : Digits) {
        if (!std::isdigit(static_cast<unsigned char>(Ch)))
            return std::nullopt;
        Value = Value * 10 + (Ch - '0');
    }
    if (Value <= 0 || Value > 65535)
        return std::nullopt;
    return Value;
}

// A parsed "(KEY = value)" or "(KEY = (...)(...))" node of tnsnames.ora.
struct TnsNode {
    std::string Key;
    std::string Value;
    std::vector<std::unique_ptr<TnsNode>> Children;
};

// Tokens: "(", ")", "=", "," and words; "#" starts a comment to the end of the line.
std::vector<std::string> TnsTokens(const std::string& Text) {
    std::vector<std::string> Tokens;
    size_t Pos = 0;
    while (Pos < Text.size()) {
        char Ch = Text[Pos];
        if (Ch == '#') {
            while (Pos < Text.size() && Text[Pos] != '\n')
                ++Pos;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(Ch))) {
            ++Pos;
            continue;
        }
        if (Ch == '(' || Ch == ')' || Ch == '=' || Ch == ',') {
            Tokens.emplace_back(1, Ch);
            ++Pos;
            continue;
        }
        size_t Start = Pos;
        while (Pos < Text.size() && !std::isspace(static_cast<unsigned char>(Text[Pos])) &&
               std::string_view("()=,#").find(Text[Pos]) == std::string_view::npos)
            ++Pos;
        Tokens.push_back(Text.substr(Start, Pos - Start));
    }
    return Tokens;
}

// Parses "( KEY = value )" or "( KEY = (..)(..) )" starting at Tokens[Pos] == "(".
std::unique_ptr<TnsNode> ParseNode(const std::vector<std::string>& Tokens, size_t& Pos) {
    auto Node = std::make_unique<TnsNode>();
    ++Pos; // "("
    if (Pos < Tokens.size() && Tokens[Pos] != "(" && Tokens[Pos] != ")")
        Node->Key = AsciiUpper(Tokens[Pos++]);
    if (Pos < Tokens.size() && Tokens[Pos] == "=")
        ++Pos;
    while (Pos < Tokens.size() && Tokens[Pos] != ")") {
        if (Tokens[Pos] == "(") {
            Node->Children.push_back(ParseNode(Tokens, Pos));
            continue;
        }
        if (!Node->Value.empty())
            Node->Value += ' ';
        Node->Value += Tokens[Pos++];
    }
    if (Pos < Tokens.size())
        ++Pos; // ")"
    return Node;
}

// One entry: its names and its descriptor nodes.
struct TnsEntry {
    std::vector<std::string> Names;
    std::vector<std::unique_ptr<TnsNode>> Descriptor;
};

void ParseTnsFileInto(const std::string& FileName, std::vector<TnsEntry>& Entries,
                      std::vector<std::string>& Visited) {
    // IFILE includes may point back at a file already read: read each file once.
    std::error_code Error;
    std::string Canonical = std::filesystem::weakly_canonical(FileName, Error).string();
    if (Error)
        Canonical = FileName;
    if (std::find(Visited.begin(), Visited.end(), Canonical) != Visited.end())
        return;
    Visited.push_back(Canonical);

    std::ifstream Input(FileName, std::ios::binary);
    if (!Input)
        return;
    std::ostringstream Buffer;
    Buffer << Input.rdbuf();
    std::vector<std::string> Tokens = TnsTokens(Buffer.str());
    size_t Pos = 0;
    while (Pos < Tokens.size()) {
        TnsEntry Entry;
        std::string Name;
        // Names at depth 0 up to "=": "A, B.WORLD = (...)".
        while (Pos < Tokens.size() && Tokens[Pos] != "=") {
            if (Tokens[Pos] == ",") {
                if (!Name.empty())
                    Entry.Names.push_back(Name);
                Name.clear();
            } else if (Tokens[Pos] == "(" || Tokens[Pos] == ")") {
                // Stray parenthesis at depth 0: skip it.
            } else {
                Name += Tokens[Pos];
            }
            ++Pos;
        }
        if (!Name.empty())
            Entry.Names.push_back(Name);
        if (Pos < Tokens.size())
            ++Pos; // "="
        if (Pos < Tokens.size() && Tokens[Pos] != "(") {
            // A bare value ("IFILE = /path/other.ora"): one token, never part of the next name.
            const std::string Value = Tokens[Pos++];
            if (Entry.Names.size() == 1 && AsciiUpper(Entry.Names.front()) == "IFILE") {
                std::filesystem::path Included(Value);
                if (Included.is_relative())
                    Included = std::filesystem::path(FileName).parent_path() / Included;
                ParseTnsFileInto(Included.string(), Entries, Visited);
            }
            continue;
        }
        while (Pos < Tokens.size() && Tokens[Pos] == "(")
            Entry.Descriptor.push_back(ParseNode(Tokens, Pos));
        if (!Entry.Names.empty())
            Entries.push_back(std::move(Entry));
    }
}

std::vector<TnsEntry> ParseTnsFile(const std::string& FileName) {
    std::vector<TnsEntry> Entries;
    std::vector<std::string> Visited;
    ParseTnsFileInto(FileName, Entries, Visited);
    return Entries;
}

const TnsNode* FindKey(const std::vector<std::unique_ptr<TnsNode>>& Nodes, const std::string& Key) {
    for (const auto& Node : Nodes) {
        if (Node->Key == Key)
            return Node.get();
        if (const TnsNode* Found = FindKey(Node->Children, Key))
            return Found;
    }
    return nullptr;
}

std::string WithoutDomain(const std::string& Name) {
    return Name.substr(0, Name.find('.'));
}

} // namespace

std::string FindTnsNamesFile() {
    namespace fs = std::filesystem;
    std::error_code Error;
    if (const char* TnsAdmin = std::getenv("TNS_ADMIN"); TnsAdmin && *TnsAdmin) {
        fs::path Candidate = fs::path(TnsAdmin) / "tnsnames.ora";
        if (fs::is_regular_file(Candidate, Error))
            return Candidate.string();
    }
    if (fs::is_regular_file("/etc/tnsnames.ora", Error))
        return "/etc/tnsnames.ora";
    if (const char* Home = std::getenv("ORACLE_HOME"); Home && *Home) {
        fs::path Candidate = fs::path(Home) / "network" / "admin" / "tnsnames.ora";
        if (fs::is_regular_file(Candidate, Error))
            return Candidate.string();
    }
    return {};
}

std::vector<std::string> ListTnsAliases(const std::string& FileName) {
    std::vector<std::string> Names;
    for (const TnsEntry& Entry : ParseTnsFile(FileName))
        for (const std::string& Name : Entry.Names)
            Names.push_back(Name);
    return Names;
}

std::optional<ServerAddress> LookupTnsAlias(const std::string& FileName, const std::string& Alias) {
    const std::string Wanted = AsciiUpper(TrimBlanksAndBreaks(Alias));
    if (Wanted.empty() || FileName.empty())
        return std::nullopt;
    std::vector<TnsEntry> Entries = ParseTnsFile(FileName);
    const TnsEntry* Match = nullptr;
    for (const TnsEntry& Entry : Entries)
        for (const std::string& Name : Entry.Names)
            if (!Match && AsciiUpper(Name) == Wanted)
                Match = &Entry;
    for (const TnsEntry& Entry : Entries)
        for (const std::string& Name : Entry.Names)
            if (!Match && AsciiUpper(WithoutDomain(Name)) == WithoutDomain(Wanted))
                Match = &Entry;
    if (!Match)
        return std::nullopt;

    ServerAddress Address;
    const TnsNode* Host = FindKey(Match->Descriptor, "HOST");
    const TnsNode* Port = FindKey(Match->Descriptor, "PORT");
    const TnsNode* Sid = FindKey(Match->Descriptor, "SID");
    const TnsNode* Service = FindKey(Match->Descriptor, "SERVICE_NAME");
    if (!Host || Host->Value.empty())
        return std::nullopt;
    Address.Host = Host->Value;
    Address.Port = 1521;
    if (Port)
        if (auto Number = ParsePort(Port->Value))
            Address.Port = *Number;
    if (Sid && !Sid->Value.empty()) {
        Address.Database = Sid->Value;
    } else if (Service && !Service->Value.empty()) {
        Address.Database = Service->Value;
        Address.ByServiceName = true;
    }
    return Address;
}

ServerAddress ResolveServerText(const std::string& Server, int Port, const std::string& Database) {
    const std::string Text = TrimBlanksAndBreaks(Server);
    auto Unresolved = [&]() {
        return MakeOracleError("ORA-12154",
                               "TNS:could not resolve the connect identifier specified",
                               "connect identifier: " + Text);
    };
    ServerAddress Address;
    size_t FirstColon = Text.find(':');
    if (FirstColon != std::string::npos) {
        Address.Host = Text.substr(0, FirstColon);
        std::string Rest = Text.substr(FirstColon + 1);
        size_t Second = Rest.find(':');
        size_t Slash = Rest.find('/');
        std::string PortText;
        if (Second != std::string::npos) {
            PortText = Rest.substr(0, Second);
            std::string Name = Rest.substr(Second + 1);
            std::string Prefix = AsciiUpper(
                Name.substr(0, Name.find('=') == std::string::npos ? 0 : Name.find('=') + 1));
            if (Prefix == "SN=" || Prefix == "SERVICE_NAME=") {
                Address.Database = Name.substr(Prefix.size());
                Address.ByServiceName = true;
            } else if (Prefix == "SID=") {
                Address.Database = Name.substr(Prefix.size());
            } else {
                Address.Database = Name;
            }
        } else if (Slash != std::string::npos) {
            PortText = Rest.substr(0, Slash);
            Address.Database = Rest.substr(Slash + 1);
            Address.ByServiceName = true;
        } else {
            PortText = Rest;
            Address.Database = Database;
        }
        auto Number = ParsePort(PortText);
        Address.Database = TrimBlanksAndBreaks(Address.Database);
        if (Address.Host.empty() || !Number || Address.Database.empty())
            throw Unresolved();
        Address.Port = *Number;
        return Address;
    }
    if (Text.empty())
        throw Unresolved();
    if (auto Alias = LookupTnsAlias(FindTnsNamesFile(), Text)) {
        if (Alias->Database.empty())
            throw Unresolved();
        return *Alias;
    }
    if (Port > 0 && !TrimBlanksAndBreaks(Database).empty()) {
        Address.Host = Text;
        Address.Port = Port;
        Address.Database = TrimBlanksAndBreaks(Database);
        return Address;
    }
    throw Unresolved();
}

} // namespace db
