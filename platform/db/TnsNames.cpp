// Server texts and tnsnames.ora entries.
#include "platform/db/TnsNames.h"

#include "platform/db/DbError.h"
#include "platform/text/TextBasics.h"
#include "platform/db/OracleErrors.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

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

// One "(KEY = value)" or "(KEY = (...)(...))" node of tnsnames.ora. An entry keeps its nodes flat,
// in the order their "(" appear, so neither parsing nor searching recurses however deep the
// parentheses go.
struct TnsNode {
    std::string Key;
    /// The words directly inside the node, not those of its children.
    std::string Value;
};

// Tokens: "(", ")", "=", "," and words; "#" starts a comment to the end of the line.
struct TnsToken {
    std::string Text;
    /// 1-based line of the token in its file.
    int Line = 1;
};

std::vector<TnsToken> TnsTokens(const std::string& Text) {
    std::vector<TnsToken> Tokens;
    size_t Pos = 0;
    int Line = 1;
    while (Pos < Text.size()) {
        char Ch = Text[Pos];
        if (Ch == '#') {
            while (Pos < Text.size() && Text[Pos] != '\n')
                ++Pos;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(Ch))) {
            if (Ch == '\n')
                ++Line;
            ++Pos;
            continue;
        }
        if (Ch == '(' || Ch == ')' || Ch == '=' || Ch == ',') {
            Tokens.push_back({std::string(1, Ch), Line});
            ++Pos;
            continue;
        }
        size_t Start = Pos;
        while (Pos < Text.size() && !std::isspace(static_cast<unsigned char>(Text[Pos])) &&
               std::string_view("()=,#").find(Text[Pos]) == std::string_view::npos)
            ++Pos;
        Tokens.push_back({Text.substr(Start, Pos - Start), Line});
    }
    return Tokens;
}

// Parses the descriptor groups "(...)(...)" starting at Tokens[Pos] == "(" into Nodes, with a stack
// of open nodes instead of recursion.
void ParseDescriptor(const std::vector<TnsToken>& Tokens, size_t& Pos,
                     std::vector<TnsNode>& Nodes) {
    std::vector<size_t> Open;
    while (Pos < Tokens.size()) {
        const std::string& Text = Tokens[Pos].Text;
        if (Text == "(") {
            ++Pos;
            TnsNode Node;
            if (Pos < Tokens.size() && Tokens[Pos].Text != "(" && Tokens[Pos].Text != ")")
                Node.Key = AsciiUpper(Tokens[Pos++].Text);
            if (Pos < Tokens.size() && Tokens[Pos].Text == "=")
                ++Pos;
            Open.push_back(Nodes.size());
            Nodes.push_back(std::move(Node));
            continue;
        }
        if (Open.empty())
            return; // the next entry's name
        if (Text == ")") {
            Open.pop_back();
            ++Pos;
            continue;
        }
        std::string& Value = Nodes[Open.back()].Value;
        if (!Value.empty())
            Value += ' ';
        Value += Text;
        ++Pos;
    }
}

// One entry: its names and its descriptor nodes.
struct TnsEntry {
    std::vector<std::string> Names;
    std::vector<TnsNode> Descriptor;
};

// tnsnames.ora files are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t MaxTnsFileSize = 16 * 1024 * 1024;

// The file's text; empty for a missing file. Throws EDatabaseError naming the file (and the IFILE
// line that included it) for anything but a regular file of a sane size: a device or a pipe would
// be read forever.
std::string ReadTnsFile(const std::string& FileName, const std::string& IncludedFrom,
                        int IncludeLine) {
    auto Refused = [&](const std::string& Reason) {
        std::string Where = "\"" + FileName + "\"";
        if (!IncludedFrom.empty())
            Where +=
                " (IFILE in \"" + IncludedFrom + "\" line " + std::to_string(IncludeLine) + ")";
        return EDatabaseError("The tnsnames file " + Where + " is not read: " + Reason);
    };
    std::error_code Error;
    const auto Status = std::filesystem::status(FileName, Error);
    if (Error || !std::filesystem::exists(Status))
        return {};
    if (!std::filesystem::is_regular_file(Status))
        throw Refused("it is not a regular file");
    const std::string TooLarge = "it is larger than " + std::to_string(MaxTnsFileSize) + " bytes";
    std::ifstream Input(FileName, std::ios::binary);
    if (!Input)
        return {};
    // The file may grow while it is read: never read past the cap.
    std::string Text;
    char Chunk[65536];
    while (Input.read(Chunk, sizeof Chunk) || Input.gcount() > 0) {
        Text.append(Chunk, static_cast<size_t>(Input.gcount()));
        if (Text.size() > MaxTnsFileSize)
            throw Refused(TooLarge);
    }
    return Text;
}

void ParseTnsFileInto(const std::string& FileName, std::vector<TnsEntry>& Entries,
                      std::vector<std::string>& Visited, const std::string& IncludedFrom = {},
                      int IncludeLine = 0) {
    // IFILE includes may point back at a file already read: read each file once.
    std::error_code Error;
    std::string Canonical = std::filesystem::weakly_canonical(FileName, Error).string();
    if (Error)
        Canonical = FileName;
    if (std::find(Visited.begin(), Visited.end(), Canonical) != Visited.end())
        return;
    Visited.push_back(Canonical);

    std::vector<TnsToken> Tokens = TnsTokens(ReadTnsFile(FileName, IncludedFrom, IncludeLine));
    size_t Pos = 0;
    while (Pos < Tokens.size()) {
        TnsEntry Entry;
        std::string Name;
        // Names at depth 0 up to "=": "A, B.WORLD = (...)".
        while (Pos < Tokens.size() && Tokens[Pos].Text != "=") {
            const std::string& Text = Tokens[Pos].Text;
            if (Text == ",") {
                if (!Name.empty())
                    Entry.Names.push_back(Name);
                Name.clear();
            } else if (Text == "(" || Text == ")") {
                // Stray parenthesis at depth 0: skip it.
            } else {
                Name += Text;
            }
            ++Pos;
        }
        if (!Name.empty())
            Entry.Names.push_back(Name);
        if (Pos < Tokens.size())
            ++Pos; // "="
        if (Pos < Tokens.size() && Tokens[Pos].Text != "(") {
            // A bare value ("IFILE = /path/other.ora"): one token, never part of the next name.
            const TnsToken& Value = Tokens[Pos++];
            if (Entry.Names.size() == 1 && AsciiUpper(Entry.Names.front()) == "IFILE") {
                std::filesystem::path Included(Value.Text);
                if (Included.is_relative())
                    Included = std::filesystem::path(FileName).parent_path() / Included;
                ParseTnsFileInto(Included.string(), Entries, Visited, FileName, Value.Line);
            }
            continue;
        }
        ParseDescriptor(Tokens, Pos, Entry.Descriptor);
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

// The first node of that key in file order (the order a depth-first search would find it).
const TnsNode* FindKey(const std::vector<TnsNode>& Nodes, const std::string& Key) {
    for (const TnsNode& Node : Nodes)
        if (Node.Key == Key)
            return &Node;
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
        // Old clients kept their admin folder under net80.
        for (const char* Folder : {"network", "net80"}) {
            fs::path Candidate = fs::path(Home) / Folder / "admin" / "tnsnames.ora";
            if (fs::is_regular_file(Candidate, Error))
                return Candidate.string();
        }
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
