// Server texts and tnsnames.ora entries.
#include "platform/db/TnsNames.h"

#include "platform/db/DbError.h"
#include "platform/text/TextBasics.h"
#include "platform/db/OracleErrors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
    /// The index of the enclosing node in the entry; -1 at the top.
    int Parent = -1;
    /// 1-based line of the node's "(" in its file.
    int Line = 1;
};

// Tokens: "(", ")", "=", "," and words; "#" starts a comment to the end of the line. The text
// stays in the file's buffer: a file of nothing but "(" costs no memory per token.
struct TnsToken {
    std::string_view Text;
    /// 1-based line of the token in its file.
    int Line = 1;
};

class TnsLexer {
public:
    explicit TnsLexer(std::string_view Text) : Text_(Text) { Advance(); }
    bool AtEnd() const { return AtEnd_; }
    const TnsToken& Peek() const { return Current_; }
    /// The current token, moving on to the next.
    TnsToken Take() {
        TnsToken Taken = Current_;
        Advance();
        return Taken;
    }
    void Advance() {
        while (Pos_ < Text_.size()) {
            const char Ch = Text_[Pos_];
            if (Ch == '#') {
                while (Pos_ < Text_.size() && Text_[Pos_] != '\n')
                    ++Pos_;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(Ch))) {
                if (Ch == '\n')
                    ++Line_;
                ++Pos_;
                continue;
            }
            const size_t Start = Pos_;
            // A quoted word ends at its closing quote on the same line, blanks and parentheses
            // included ("/opt/net admin/more.ora"); a quote that never closes is a plain letter.
            const size_t Close = Ch == '"' || Ch == '\''
                                     ? Text_.find_first_of(std::string{Ch, '\n'}, Pos_ + 1)
                                     : std::string_view::npos;
            if (Close != std::string_view::npos && Text_[Close] == Ch) {
                Pos_ = Close + 1;
            } else if (Ch == '(' || Ch == ')' || Ch == '=' || Ch == ',') {
                ++Pos_;
            } else {
                while (Pos_ < Text_.size() &&
                       !std::isspace(static_cast<unsigned char>(Text_[Pos_])) &&
                       std::string_view("()=,#").find(Text_[Pos_]) == std::string_view::npos)
                    ++Pos_;
            }
            Current_ = {Text_.substr(Start, Pos_ - Start), Line_};
            return;
        }
        Current_ = {};
        AtEnd_ = true;
    }

private:
    std::string_view Text_;
    size_t Pos_ = 0;
    int Line_ = 1;
    TnsToken Current_;
    bool AtEnd_ = false;
};

// tnsnames.ora files are a few kilobytes; anything far larger is not one. The limits keep the
// parse of any file under the size limit within a few tens of megabytes.
constexpr std::uintmax_t MaxTnsFileSize = 16 * 1024 * 1024;
// Real descriptors nest some five levels deep.
constexpr size_t MaxTnsNesting = 64;
// Nodes and names of all the files of one parse together.
constexpr size_t MaxTnsParts = 200000;
// A name or value: host names and service names are short.
constexpr size_t MaxTnsValue = 65536;

// What one parse has used so far, over the file and the files it includes.
struct TnsParseState {
    std::vector<std::string> Visited;
    // The files being read, outermost first: an IFILE naming one of them includes itself.
    struct Open {
        std::string Canonical;
        std::string FileName;
        int IncludeLine = 0; // of the IFILE that included the next one
    };
    std::vector<Open> Reading;
    std::uintmax_t Bytes = 0;
    size_t Parts = 0;
};

// A name or value of the file as a message shows it: its start, for it may be long.
// Control bytes and bytes of no UTF-8 character are written as \xNN: a line break would end the
// message, and a byte of another encoding would break the log's text.
std::string TnsShown(std::string_view Text) {
    constexpr size_t Most = 80;
    return Text.size() <= Most ? EscapeBytesForMessage(Text)
                               : EscapeBytesForMessage(Text.substr(0, Most)) + "...";
}

// The error of a tnsnames file (and of the IFILE line that included it) that is not read.
EDatabaseError TnsFileRefused(const std::string& FileName, const std::string& IncludedFrom,
                              int IncludeLine, const std::string& Reason) {
    std::string Where = "\"" + FileName + "\"";
    if (!IncludedFrom.empty())
        Where += " (IFILE in \"" + IncludedFrom + "\" line " + std::to_string(IncludeLine) + ")";
    return EDatabaseError("The tnsnames file " + Where + " is not read: " + Reason);
}

// Counts a node or name against the parse's limit.
void CountTnsPart(TnsParseState& State, const std::string& FileName, int Line) {
    if (++State.Parts > MaxTnsParts)
        throw TnsFileRefused(FileName, {}, 0,
                             "it holds more than " + std::to_string(MaxTnsParts) +
                                 " names and parentheses (line " + std::to_string(Line) + ")");
}

// Refuses a name or value beyond its limit.
void CheckTnsValue(const std::string& Value, const std::string& FileName, int Line) {
    if (Value.size() > MaxTnsValue)
        throw TnsFileRefused(FileName, {}, 0,
                             "it holds a name or value longer than " + std::to_string(MaxTnsValue) +
                                 " bytes (line " + std::to_string(Line) + ")");
}

// Parses the descriptor groups "(...)(...)" starting at the lexer's "(" into Nodes, with a stack
// of open nodes instead of recursion.
void ParseDescriptor(TnsLexer& Lexer, std::vector<TnsNode>& Nodes, TnsParseState& State,
                     const std::string& FileName, const std::string& EntryName, int EntryLine) {
    std::vector<size_t> Open;
    const auto NotClosed = [&](const std::string& Where) {
        const TnsNode& Unclosed = Nodes[Open.back()];
        return TnsFileRefused(FileName, {}, 0,
                              "the entry " + EntryName + " (line " + std::to_string(EntryLine) +
                                  ") has a \"(\" at line " + std::to_string(Unclosed.Line) +
                                  " that is never closed" + Where);
    };
    while (!Lexer.AtEnd()) {
        const std::string_view Text = Lexer.Peek().Text;
        if (Text == "(") {
            const int Line = Lexer.Take().Line;
            if (Open.size() >= MaxTnsNesting)
                throw TnsFileRefused(FileName, {}, 0,
                                     "its parentheses nest deeper than " +
                                         std::to_string(MaxTnsNesting) + " levels (line " +
                                         std::to_string(Line) + ")");
            CountTnsPart(State, FileName, Line);
            TnsNode Node;
            Node.Line = Line;
            Node.Parent = Open.empty() ? -1 : static_cast<int>(Open.back());
            if (!Lexer.AtEnd() && Lexer.Peek().Text != "(" && Lexer.Peek().Text != ")")
                Node.Key = AsciiUpper(std::string(Lexer.Take().Text));
            if (!Lexer.AtEnd() && Lexer.Peek().Text == "=")
                Lexer.Advance();
            Open.push_back(Nodes.size());
            Nodes.push_back(std::move(Node));
            continue;
        }
        if (Open.empty())
            return; // the next entry's name
        if (Text == ")") {
            Open.pop_back();
            Lexer.Advance();
            continue;
        }
        std::string& Value = Nodes[Open.back()].Value;
        if (Text == "=") {
            // "NAME = (" inside a node is the next entry, taken in because a ")" is missing:
            // never let one entry swallow another's address.
            const int Line = Lexer.Take().Line;
            if (!Lexer.AtEnd() && Lexer.Peek().Text == "(")
                throw NotClosed(
                    " before line " + std::to_string(Line) + ", where \"" +
                    Value.substr(Value.rfind(' ') == std::string::npos ? 0 : Value.rfind(' ') + 1) +
                    " =\" begins another entry");
            Value += Value.empty() ? "=" : " =";
            continue;
        }
        if (!Value.empty())
            Value += ' ';
        Value += Text;
        CheckTnsValue(Value, FileName, Lexer.Peek().Line);
        Lexer.Advance();
    }
    if (!Open.empty())
        throw NotClosed("");
}

// One entry: its names and its descriptor nodes.
struct TnsEntry {
    std::vector<std::string> Names;
    /// 1-based line of the entry's first name.
    int Line = 1;
    std::vector<TnsNode> Descriptor;
    /// The file the entry is written in.
    std::string FileName;
};

// The file's text; empty for a missing file. Throws EDatabaseError naming the file (and the IFILE
// line that included it) for anything but a regular file of a sane size: a device or a pipe would
// be read forever.
std::string ReadTnsFile(const std::string& FileName, const std::string& IncludedFrom,
                        int IncludeLine, TnsParseState& State) {
    auto Refused = [&](const std::string& Reason) {
        return TnsFileRefused(FileName, IncludedFrom, IncludeLine, Reason);
    };
    std::error_code Error;
    const auto Status = std::filesystem::status(FileName, Error);
    if (Error || !std::filesystem::exists(Status)) {
        // A link that leads nowhere is a file the user meant, not a missing one.
        std::error_code LinkError;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(FileName, LinkError)))
            throw Refused("it cannot be read: " +
                          (Error ? Error.message() : std::string("its link leads nowhere")));
        // An IFILE line names a file the user meant to add: its aliases are not passed over.
        if (!IncludedFrom.empty())
            throw Refused("it does not exist");
        return {};
    }
    if (!std::filesystem::is_regular_file(Status))
        throw Refused("it is not a regular file");
    // Counted over the file and the files it includes.
    const std::string TooLarge = "it is larger than " + std::to_string(MaxTnsFileSize) + " bytes";
    std::ifstream Input(FileName, std::ios::binary);
    if (!Input)
        throw Refused(std::string("it cannot be read: ") + std::strerror(errno));
    // The file may grow while it is read: never read past the cap.
    std::string Text;
    if (const auto Size = std::filesystem::file_size(FileName, Error); !Error) {
        if (State.Bytes + Size > MaxTnsFileSize)
            throw Refused(TooLarge);
        Text.reserve(static_cast<size_t>(Size));
    }
    char Chunk[65536];
    while (Input.read(Chunk, sizeof Chunk) || Input.gcount() > 0) {
        Text.append(Chunk, static_cast<size_t>(Input.gcount()));
        State.Bytes += static_cast<std::uintmax_t>(Input.gcount());
        if (State.Bytes > MaxTnsFileSize)
            throw Refused(TooLarge);
    }
    return Text;
}

// Adds Name to the entry's list of names; a name the list holds already (in any case, a
// trailing "." being an empty domain) is refused: the line was meant to name another alias.
void AddTnsName(TnsEntry& Entry, const std::string& Name, const std::string& FileName, int Line) {
    const auto Key = [](std::string Text) {
        Text = AsciiUpper(Text);
        while (!Text.empty() && Text.back() == '.')
            Text.pop_back();
        return Text;
    };
    for (const std::string& Listed : Entry.Names)
        if (Key(Listed) == Key(Name))
            throw TnsFileRefused(FileName, {}, 0,
                                 "line " + std::to_string(Line) + " names the alias " +
                                     TnsShown(Name) + " twice in one list (\"" + TnsShown(Listed) +
                                     "\" and \"" + TnsShown(Name) + "\"): name each alias once");
    Entry.Names.push_back(Name);
}

void ParseTnsFileInto(const std::string& FileName, std::vector<TnsEntry>& Entries,
                      TnsParseState& State, const std::string& IncludedFrom = {},
                      int IncludeLine = 0) {
    // IFILE includes may point back at a file already read: read each file once.
    std::error_code Error;
    std::string Canonical = std::filesystem::weakly_canonical(FileName, Error).string();
    if (Error)
        Canonical = FileName;
    // A file that includes itself, directly or through others, would have the client read it
    // again and again: its author meant something else, and is told which files go round.
    if (const auto Cycle = std::find_if(
            State.Reading.begin(), State.Reading.end(),
            [&](const TnsParseState::Open& Item) { return Item.Canonical == Canonical; });
        Cycle != State.Reading.end()) {
        std::string Round;
        for (auto Item = Cycle; Item != State.Reading.end(); ++Item)
            Round += "\"" + Item->FileName + "\" (IFILE on line " +
                     std::to_string(Item->IncludeLine) + ") -> ";
        Round += "\"" + Cycle->FileName + "\"";
        throw TnsFileRefused(IncludedFrom, {}, 0,
                             "its IFILE on line " + std::to_string(IncludeLine) +
                                 " includes a file that is being read already, so the files "
                                 "include each other without end: " +
                                 Round + ". Remove the IFILE that closes the round");
    }
    // A file included twice by other paths is read once: its aliases are the same ones.
    if (std::find(State.Visited.begin(), State.Visited.end(), Canonical) != State.Visited.end())
        return;
    State.Visited.push_back(Canonical);
    State.Reading.push_back({Canonical, FileName, 0});
    struct Leave {
        TnsParseState& State;
        ~Leave() { State.Reading.pop_back(); }
    } LeaveReading{State};

    const std::string Text = ReadTnsFile(FileName, IncludedFrom, IncludeLine, State);
    TnsLexer Lexer(Text);
    while (!Lexer.AtEnd()) {
        TnsEntry Entry;
        Entry.FileName = FileName;
        std::string Name;
        Entry.Line = Lexer.Peek().Line;
        // Names at depth 0 up to "=": "A, B.WORLD = (...)".
        while (!Lexer.AtEnd() && Lexer.Peek().Text != "=") {
            const TnsToken Token = Lexer.Take();
            if (Token.Text == ",") {
                if (!Name.empty()) {
                    CountTnsPart(State, FileName, Token.Line);
                    AddTnsName(Entry, Name, FileName, Token.Line);
                }
                Name.clear();
            } else if (Token.Text == "(" || Token.Text == ")") {
                // A ")" left over after an entry, or a descriptor without its "=": what the entry
                // was meant to say cannot be told, so the file is not guessed at.
                throw TnsFileRefused(
                    FileName, {}, 0,
                    "line " + std::to_string(Token.Line) + " has a \"" + std::string(Token.Text) +
                        "\" where an alias name and \"=\" are expected" +
                        (Name.empty() && Entry.Names.empty()
                             ? std::string()
                             : " (after \"" +
                                   TnsShown(Entry.Names.empty() ? Name : Entry.Names.front()) +
                                   "\")"));
            } else if (Token.Text.size() >= 2 &&
                       (Token.Text.front() == '"' || Token.Text.front() == '\'') &&
                       Token.Text.back() == Token.Text.front()) {
                // A name between quotes would keep its quotes, and the alias asked for without
                // them would be looked for in vain.
                throw TnsFileRefused(
                    FileName, {}, 0,
                    "line " + std::to_string(Token.Line) + " writes the alias name " +
                        TnsShown(Token.Text) +
                        " between quotes: an alias name is written without them (" +
                        TnsShown(Token.Text.substr(1, Token.Text.size() - 2)) + " = ...)");
            } else {
                // A control byte is no part of a name a user can type, and the alias asked for
                // would never be found: the line is named rather than the name said unknown.
                if (const auto Control = std::find_if(Token.Text.begin(), Token.Text.end(),
                                                      [](char Byte) {
                                                          return static_cast<unsigned char>(Byte) <
                                                                     0x20 ||
                                                                 Byte == 0x7f;
                                                      });
                    Control != Token.Text.end())
                    throw TnsFileRefused(FileName, {}, 0,
                                         "line " + std::to_string(Token.Line) +
                                             " names the alias " + TnsShown(Token.Text) +
                                             ", which holds the control byte " +
                                             EscapeBytesForMessage(std::string(1, *Control)) +
                                             ": an alias name is written with printable "
                                             "characters only");
                Name += Token.Text;
                CheckTnsValue(Name, FileName, Token.Line);
            }
        }
        if (!Name.empty()) {
            CountTnsPart(State, FileName, Lexer.Peek().Line);
            AddTnsName(Entry, Name, FileName, Lexer.Peek().Line);
        }
        if (Lexer.AtEnd()) {
            // Names at the end of the file with no "=" and nothing after them.
            if (!Entry.Names.empty())
                throw TnsFileRefused(FileName, {}, 0,
                                     "line " + std::to_string(Entry.Line) + " names " +
                                         TnsShown(Entry.Names.front()) +
                                         " without \"=\" and a descriptor");
            break;
        }
        const int EqualsLine = Lexer.Take().Line; // "="
        if (Entry.Names.empty())
            throw TnsFileRefused(FileName, {}, 0,
                                 "line " + std::to_string(EqualsLine) +
                                     " has an \"=\" with no alias name before it");
        if (Lexer.AtEnd())
            throw TnsFileRefused(FileName, {}, 0,
                                 "line " + std::to_string(Entry.Line) + " names " +
                                     TnsShown(Entry.Names.front()) +
                                     " with nothing after its \"=\"");
        if (Lexer.Peek().Text != "(") {
            // A bare value ("IFILE = /path/other.ora"): one token, never part of the next name.
            const TnsToken Value = Lexer.Take();
            if (Entry.Names.size() != 1 || AsciiUpper(Entry.Names.front()) != "IFILE")
                throw TnsFileRefused(FileName, {}, 0,
                                     "line " + std::to_string(Value.Line) + " gives " +
                                         TnsShown(Entry.Names.front()) + " the value \"" +
                                         TnsShown(Value.Text) +
                                         "\": an alias takes a descriptor in parentheses, and "
                                         "only IFILE takes a file name");
            // One pair of quotes around the file name is taken off, as a session's path keys
            // take it off; a quote at one end alone is half a pair.
            std::string IncludedName(Value.Text);
            const bool Opens = IncludedName.front() == '"' || IncludedName.front() == '\'';
            const bool Closes = IncludedName.back() == '"' || IncludedName.back() == '\'';
            if (IncludedName.size() >= 2 && Opens && IncludedName.back() == IncludedName.front())
                IncludedName = IncludedName.substr(1, IncludedName.size() - 2);
            else if (Opens || Closes)
                throw TnsFileRefused(FileName, {}, 0,
                                     "line " + std::to_string(Value.Line) +
                                         " gives IFILE the "
                                         "value " +
                                         TnsShown(Value.Text) +
                                         ", with a quote at one end but not at the other: give "
                                         "the file name between a pair of quotes, or without "
                                         "quotes");
            if (IncludedName.empty())
                throw TnsFileRefused(FileName, {}, 0,
                                     "line " + std::to_string(Value.Line) +
                                         " gives IFILE an empty file name");
            std::filesystem::path Included{IncludedName};
            if (Included.is_relative())
                Included = std::filesystem::path(FileName).parent_path() / Included;
            State.Reading.back().IncludeLine = Value.Line;
            ParseTnsFileInto(Included.string(), Entries, State, FileName, Value.Line);
            continue;
        }
        std::string EntryName;
        for (const std::string& Each : Entry.Names)
            EntryName += (EntryName.empty() ? "" : ", ") + Each;
        ParseDescriptor(Lexer, Entry.Descriptor, State, FileName, EntryName, Entry.Line);
        if (!Entry.Names.empty())
            Entries.push_back(std::move(Entry));
    }
}

std::vector<TnsEntry> ParseTnsFile(const std::string& FileName) {
    std::vector<TnsEntry> Entries;
    TnsParseState State;
    ParseTnsFileInto(FileName, Entries, State);
    return Entries;
}

// The first node of that key in file order (the order a depth-first search would find it).
const TnsNode* FindKey(const std::vector<TnsNode>& Nodes, const std::string& Key) {
    for (const TnsNode& Node : Nodes)
        if (Node.Key == Key)
            return &Node;
    return nullptr;
}

// The index of the nearest enclosing node of that key; -1 when there is none.
int EnclosingKey(const std::vector<TnsNode>& Nodes, int Index, const std::string& Key) {
    for (int Parent = Nodes[static_cast<size_t>(Index)].Parent; Parent >= 0;
         Parent = Nodes[static_cast<size_t>(Parent)].Parent)
        if (Nodes[static_cast<size_t>(Parent)].Key == Key)
            return Parent;
    return -1;
}

std::string WithoutDomain(const std::string& Name) {
    return Name.substr(0, Name.find('.'));
}

// The port of a PORT node: a number from 1 to 65535, else an error naming the alias and line.
int TnsPort(const TnsEntry& Entry, const std::string& Alias, const TnsNode& Port) {
    if (auto Number = ParsePort(Port.Value))
        return *Number;
    throw EDatabaseError("The network alias " + Alias + " in \"" + Entry.FileName + "\" line " +
                         std::to_string(Port.Line) + " has the port \"" + Port.Value +
                         "\": a port is a number from 1 to 65535.");
}

// The parameters a descriptor may hold. Only HOST, PORT, SID, SERVICE_NAME and FAILOVER change
// where a logon goes; the others are the client's own settings, understood and passed over.
bool KnownTnsParameter(const std::string& Key) {
    static const char* const Known[] = {"DESCRIPTION_LIST",
                                        "DESCRIPTION",
                                        "ADDRESS_LIST",
                                        "ADDRESS",
                                        "PROTOCOL",
                                        "HOST",
                                        "PORT",
                                        "KEY",
                                        "CONNECT_DATA",
                                        "SID",
                                        "SERVICE_NAME",
                                        "INSTANCE_NAME",
                                        "SERVER",
                                        "GLOBAL_NAME",
                                        "FAILOVER_MODE",
                                        "TYPE",
                                        "METHOD",
                                        "BACKUP",
                                        "RETRIES",
                                        "DELAY",
                                        "HS",
                                        "RDB_DATABASE",
                                        "TYPE_OF_SERVICE",
                                        "UR",
                                        "CONNECTION_ID_PREFIX",
                                        "POOL_CONNECTION_CLASS",
                                        "POOL_PURITY",
                                        "POOL_BOUNDARY",
                                        "POOL_NAME",
                                        "SHARDING_KEY",
                                        "SUPER_SHARDING_KEY",
                                        "COLOCATION_TAG",
                                        "SERVICE_TAG",
                                        "FAILOVER",
                                        "LOAD_BALANCE",
                                        "SOURCE_ROUTE",
                                        "ENABLE",
                                        "SDU",
                                        "TDU",
                                        "RECV_BUF_SIZE",
                                        "SEND_BUF_SIZE",
                                        "CONNECT_TIMEOUT",
                                        "TRANSPORT_CONNECT_TIMEOUT",
                                        "RETRY_COUNT",
                                        "RETRY_DELAY",
                                        "EXPIRE_TIME",
                                        "SECURITY",
                                        "SSL_SERVER_CERT_DN",
                                        "SSL_SERVER_DN_MATCH",
                                        "WALLET_LOCATION",
                                        "MY_WALLET_DIRECTORY",
                                        "AUTHENTICATION_SERVICE",
                                        "HTTPS_PROXY",
                                        "HTTPS_PROXY_PORT",
                                        "IGNORE_ANO_ENCRYPTION_FOR_TCPS",
                                        "USE_SNI",
                                        "TOKEN_AUTH",
                                        "TOKEN_LOCATION",
                                        "KERBEROS5_CC_NAME",
                                        "KERBEROS5_PRINCIPAL",
                                        "QUEUESIZE",
                                        "COMMUNITY",
                                        "RECV_TIMEOUT",
                                        "SEND_TIMEOUT"};
    return std::find(std::begin(Known), std::end(Known), Key) != std::end(Known);
}

// Every node of the entry is a parameter read or knowingly passed over, or the alias is refused
// naming its line: a misspelt HOST would leave its address out, and the logon would go to the
// next one, or to the server the logon names elsewhere.
void CheckTnsNodes(const TnsEntry& Entry, const std::string& Alias) {
    const std::vector<TnsNode>& Nodes = Entry.Descriptor;
    const auto Refused = [&](const TnsNode& Node, const std::string& What) {
        return EDatabaseError("The network alias " + Alias + " in \"" + Entry.FileName +
                              "\" line " + std::to_string(Node.Line) + " " + What + ".");
    };
    // What each node holds directly, found in one pass: a file of many addresses stays linear.
    std::vector<bool> HasParts(Nodes.size(), false);
    std::vector<bool> HasHost(Nodes.size(), false);
    std::vector<bool> IsLocal(Nodes.size(), false);
    // The SID each node holds directly (the descriptor's own first).
    std::vector<const TnsNode*> SidOf(Nodes.size() + 1, nullptr);
    for (const TnsNode& Node : Nodes)
        if (Node.Key == "SID" && !SidOf[static_cast<size_t>(Node.Parent + 1)])
            SidOf[static_cast<size_t>(Node.Parent + 1)] = &Node;
    for (const TnsNode& Node : Nodes) {
        if (Node.Parent < 0)
            continue;
        const size_t Parent = static_cast<size_t>(Node.Parent);
        HasParts[Parent] = true;
        if (Node.Key == "HOST")
            HasHost[Parent] = true;
        // An IPC or BEQ address is local to the client: it names no host.
        const std::string Protocol = AsciiUpper(TrimBlanksAndBreaks(Node.Value));
        if (Node.Key == "PROTOCOL" && (Protocol == "IPC" || Protocol == "BEQ"))
            IsLocal[Parent] = true;
    }
    bool AnyAddress = false;
    for (size_t Index = 0; Index < Nodes.size(); ++Index) {
        const TnsNode& Node = Nodes[Index];
        if (Node.Key.empty())
            throw Refused(Node, "has a \"(\" with no parameter name after it");
        if (!KnownTnsParameter(Node.Key))
            throw Refused(Node, "has the parameter " + TnsShown(Node.Key) +
                                    ", which is no network alias parameter");
        if (HasParts[Index] && !Node.Value.empty())
            throw Refused(Node, "gives " + Node.Key + " both the value \"" + TnsShown(Node.Value) +
                                    "\" and parameters in parentheses");
        // No connection the program makes is encrypted: an alias asking for one is refused rather
        // than used in the clear.
        if (Node.Key == "PROTOCOL" && !HasParts[Index]) {
            const std::string Protocol = AsciiUpper(TrimBlanksAndBreaks(Node.Value));
            if (Protocol == "TCPS")
                throw Refused(Node, "asks for an encrypted connection (PROTOCOL=TCPS), which the "
                                    "program does not make: it connects over TCP without "
                                    "encryption, and refuses the alias rather than connect in "
                                    "the clear");
            // An empty one would be taken for TCP unsaid.
            if (Protocol.empty())
                throw Refused(Node, "has an empty PROTOCOL: write PROTOCOL=TCP");
            if (Protocol != "TCP" && Protocol != "IPC" && Protocol != "BEQ")
                throw Refused(Node, "has the protocol " + TnsShown(Node.Value) +
                                        ", which the program does not use: it connects over TCP "
                                        "(PROTOCOL=TCP)");
        }
        // Settings that change where or how a logon goes, which the program cannot honour: it
        // connects straight to each address in turn, to the database its SID or service names.
        if (Node.Key == "HTTPS_PROXY" || Node.Key == "HTTPS_PROXY_PORT")
            throw Refused(Node, "asks for a connection through an HTTPS proxy (" + Node.Key +
                                    "), which the program does not make: it connects straight "
                                    "to the address; remove the proxy parameters");
        if (Node.Key == "SOURCE_ROUTE") {
            const std::string Value = AsciiUpper(TrimBlanksAndBreaks(Node.Value));
            if (Value != "OFF" && Value != "NO" && Value != "FALSE")
                throw Refused(Node, "asks for a route through its addresses one after another "
                                    "(SOURCE_ROUTE=" +
                                        TnsShown(Node.Value) +
                                        "), which the program does not take: it connects "
                                        "straight to each address in turn; remove SOURCE_ROUTE");
        }
        if (Node.Key == "INSTANCE_NAME")
            throw Refused(Node, "names an instance (INSTANCE_NAME=" + TnsShown(Node.Value) +
                                    "), which the program cannot choose: the logon goes to the "
                                    "database the SID or SERVICE_NAME names; remove "
                                    "INSTANCE_NAME");
        // Which of the two databases is meant cannot be told.
        if (Node.Key == "SERVICE_NAME")
            if (const TnsNode* Sid = SidOf[static_cast<size_t>(Node.Parent + 1)])
                throw Refused(Node, "gives a SERVICE_NAME beside the SID of line " +
                                        std::to_string(Sid->Line) +
                                        ", and which database is meant cannot be told: keep "
                                        "one of the two");
        if (Node.Key == "SECURITY")
            throw Refused(Node, "asks for a secured connection (SECURITY), which the program does "
                                "not make: it connects over TCP without encryption, and refuses "
                                "the alias rather than connect in the clear");
        if (Node.Key == "ADDRESS") {
            AnyAddress = true;
            // Which of the two the logon should go to cannot be told.
            if (const int Outer = EnclosingKey(Nodes, static_cast<int>(Index), "ADDRESS");
                Outer >= 0)
                throw Refused(Node, "has an ADDRESS inside the ADDRESS of line " +
                                        std::to_string(Nodes[static_cast<size_t>(Outer)].Line) +
                                        ": each ADDRESS stands beside the others");
        }
    }
    // Only once every name is known: a misspelt HOST is named as such.
    for (size_t Index = 0; Index < Nodes.size(); ++Index) {
        const TnsNode& Node = Nodes[Index];
        if (Node.Key == "ADDRESS" && !HasHost[Index] && !IsLocal[Index])
            throw Refused(Node, "has an ADDRESS without a HOST");
        // An empty HOST would pass the logon on to the next address unsaid.
        if (Node.Key == "HOST" && !HasParts[Index] && TrimBlanksAndBreaks(Node.Value).empty())
            throw Refused(Node, "has an empty HOST");
        // No value holds a control byte: a host name would reach the name lookup as it stands,
        // a SID or service name the server.
        if (const auto Control = std::find_if(
                Node.Value.begin(), Node.Value.end(),
                [](char Byte) { return static_cast<unsigned char>(Byte) < 0x20 || Byte == 0x7f; });
            !HasParts[Index] && Control != Node.Value.end())
            throw Refused(Node, "has the " + Node.Key + " " + TnsShown(Node.Value) +
                                    ", which holds the control byte " +
                                    EscapeBytesForMessage(std::string(1, *Control)) + ": " +
                                    (Node.Key == "HOST" ? std::string("a host name")
                                                        : "a " + Node.Key + " value") +
                                    " is written with printable characters only");
        // Beside the addresses a HOST or PORT belongs to none of them, and no logon uses it.
        if (AnyAddress && (Node.Key == "HOST" || Node.Key == "PORT") &&
            (Node.Parent < 0 || Nodes[static_cast<size_t>(Node.Parent)].Key != "ADDRESS"))
            throw Refused(Node, "has a " + Node.Key +
                                    " outside any ADDRESS, which no logon would use: put it "
                                    "inside the ADDRESS it belongs to");
    }
}

// The SID, else the SERVICE_NAME, within the node Within (the whole entry when -1) into Address.
void ConnectDataOf(const std::vector<TnsNode>& Nodes, int Within, ServerEndpoint& Address) {
    const auto Inside = [&](size_t Index) {
        if (Within < 0)
            return true;
        for (int Parent = Nodes[Index].Parent; Parent >= 0;
             Parent = Nodes[static_cast<size_t>(Parent)].Parent)
            if (Parent == Within)
                return true;
        return false;
    };
    const TnsNode* Sid = nullptr;
    const TnsNode* Service = nullptr;
    for (size_t Index = 0; Index < Nodes.size(); ++Index) {
        if (!Inside(Index))
            continue;
        if (!Sid && Nodes[Index].Key == "SID" && !Nodes[Index].Value.empty())
            Sid = &Nodes[Index];
        if (!Service && Nodes[Index].Key == "SERVICE_NAME" && !Nodes[Index].Value.empty())
            Service = &Nodes[Index];
    }
    if (Sid) {
        Address.Database = Sid->Value;
        Address.ByServiceName = false;
    } else if (Service) {
        Address.Database = Service->Value;
        Address.ByServiceName = true;
    }
}

// The addresses of an entry in file order, each HOST with the PORT of its own ADDRESS (1521 when
// it has none). A FAILOVER that is off keeps only the first.
std::vector<ServerEndpoint> TnsAddresses(const TnsEntry& Entry, const std::string& Alias) {
    const std::vector<TnsNode>& Nodes = Entry.Descriptor;
    CheckTnsNodes(Entry, Alias);
    // A name given twice in one list is taken once: which value the user meant is not guessed.
    // Only the lists of addresses and descriptions hold several of one name.
    std::map<std::pair<int, std::string>, const TnsNode*> Named;
    for (const TnsNode& Node : Nodes) {
        if (Node.Key == "ADDRESS" || Node.Key == "ADDRESS_LIST" || Node.Key == "DESCRIPTION")
            continue;
        const auto [Seen, New] = Named.emplace(std::pair(Node.Parent, Node.Key), &Node);
        if (New)
            continue;
        const std::string List =
            Node.Parent < 0
                ? std::string("descriptor")
                : Nodes[static_cast<size_t>(Node.Parent)].Key + " (line " +
                      std::to_string(Nodes[static_cast<size_t>(Node.Parent)].Line) + ")";
        throw EDatabaseError("The network alias " + Alias + " in \"" + Entry.FileName +
                             "\" has two " + Node.Key + " in one " + List +
                             (Seen->second->Line == Node.Line
                                  ? ": both on line " + std::to_string(Node.Line) + "."
                                  : ": line " + std::to_string(Seen->second->Line) + " and line " +
                                        std::to_string(Node.Line) + "."));
    }
    std::vector<ServerEndpoint> Addresses;
    bool Failover = true;
    for (size_t Index = 0; Index < Nodes.size(); ++Index) {
        const TnsNode& Node = Nodes[Index];
        if (Node.Key == "FAILOVER") {
            const std::string Value = AsciiUpper(TrimBlanksAndBreaks(Node.Value));
            if (Value == "OFF" || Value == "NO" || Value == "FALSE")
                Failover = false;
        }
        if (Node.Key != "ADDRESS")
            continue;
        ServerEndpoint Address;
        Address.Port = 1521;
        const TnsNode* Host = nullptr;
        const TnsNode* Port = nullptr;
        for (size_t Inner = Index + 1; Inner < Nodes.size(); ++Inner) {
            if (EnclosingKey(Nodes, static_cast<int>(Inner), "ADDRESS") != static_cast<int>(Index))
                continue;
            const TnsNode& Part = Nodes[Inner];
            if (Part.Key != "HOST" && Part.Key != "PORT")
                continue;
            // A second HOST or PORT of one address was refused above.
            const TnsNode*& Seen = Part.Key == "HOST" ? Host : Port;
            Seen = &Part;
        }
        if (Host)
            Address.Host = TrimBlanksAndBreaks(Host->Value);
        if (Port)
            Address.Port = TnsPort(Entry, Alias, *Port);
        if (!Address.Host.empty()) {
            // Each description of a list keeps the SID or service of its own CONNECT_DATA.
            const int Description = EnclosingKey(Nodes, static_cast<int>(Index), "DESCRIPTION");
            ConnectDataOf(Nodes, Description, Address);
            Addresses.push_back(std::move(Address));
        }
    }
    if (Addresses.empty()) {
        // No ADDRESS node: a HOST and PORT written straight into the descriptor.
        const TnsNode* Host = FindKey(Nodes, "HOST");
        if (Host && !Host->Value.empty()) {
            ServerEndpoint Address{Host->Value, 1521};
            if (const TnsNode* Port = FindKey(Nodes, "PORT"))
                Address.Port = TnsPort(Entry, Alias, *Port);
            ConnectDataOf(Nodes, -1, Address);
            Addresses.push_back(std::move(Address));
        }
    }
    // Addresses that are all local (IPC, BEQ) leave the logon nowhere to go: say why, rather
    // than that the alias is unknown.
    if (const TnsNode* First = FindKey(Nodes, "ADDRESS"); Addresses.empty() && First)
        throw EDatabaseError("The network alias " + Alias + " in \"" + Entry.FileName + "\" line " +
                             std::to_string(Entry.Line) +
                             " has only local (IPC or BEQ) addresses, from line " +
                             std::to_string(First->Line) +
                             ": the program connects over TCP only; give the alias an ADDRESS "
                             "with PROTOCOL=TCP, a HOST and a PORT.");
    // Beside TCP addresses a local one would be passed over, and the logon go to another
    // address than the one the alias tries first, unsaid.
    if (!Addresses.empty())
        for (const TnsNode& Node : Nodes) {
            const std::string Protocol = AsciiUpper(TrimBlanksAndBreaks(Node.Value));
            if (Node.Key != "PROTOCOL" || Node.Parent < 0 ||
                Nodes[static_cast<size_t>(Node.Parent)].Key != "ADDRESS" ||
                (Protocol != "IPC" && Protocol != "BEQ"))
                continue;
            throw EDatabaseError(
                "The network alias " + Alias + " in \"" + Entry.FileName + "\" line " +
                std::to_string(Entry.Line) + " has a local (IPC or BEQ) address at line " +
                std::to_string(Nodes[static_cast<size_t>(Node.Parent)].Line) +
                " beside its TCP ones: the program connects over TCP only, and would pass it "
                "over; give the program an alias whose addresses are all PROTOCOL=TCP.");
        }
    if (!Failover && Addresses.size() > 1)
        Addresses.resize(1);
    return Addresses;
}

} // namespace

// The places FindTnsNamesFile looks at, in its order, as the environment names them now.
static std::string TnsNamesPlaces() {
    const auto Setting = [](const char* Name) {
        const char* Value = std::getenv(Name);
        return Value && *Value ? std::string(Value) : std::string();
    };
    const std::string TnsAdmin = Setting("TNS_ADMIN");
    const std::string Home = Setting("ORACLE_HOME");
    std::string Places = TnsAdmin.empty() ? "$TNS_ADMIN/tnsnames.ora (TNS_ADMIN is not set)"
                                          : TnsAdmin + "/tnsnames.ora";
    Places += ", /etc/tnsnames.ora, ";
    Places += Home.empty()
                  ? "$ORACLE_HOME/network/admin/tnsnames.ora and "
                    "$ORACLE_HOME/net80/admin/tnsnames.ora (ORACLE_HOME is not set)"
                  : Home + "/network/admin/tnsnames.ora and " + Home + "/net80/admin/tnsnames.ora";
    return Places;
}

std::string FindTnsNamesFile() {
    namespace fs = std::filesystem;
    // The first candidate that exists, whatever it is: a folder, a pipe or a device there is
    // refused with its name when it is read, not passed over.
    const auto Exists = [](const fs::path& Candidate) {
        std::error_code Error;
        return fs::exists(fs::symlink_status(Candidate, Error));
    };
    if (const char* TnsAdmin = std::getenv("TNS_ADMIN"); TnsAdmin && *TnsAdmin) {
        fs::path Candidate = fs::path(TnsAdmin) / "tnsnames.ora";
        if (Exists(Candidate))
            return Candidate.string();
    }
    if (Exists("/etc/tnsnames.ora"))
        return "/etc/tnsnames.ora";
    if (const char* Home = std::getenv("ORACLE_HOME"); Home && *Home) {
        // Old clients kept their admin folder under net80.
        for (const char* Folder : {"network", "net80"}) {
            fs::path Candidate = fs::path(Home) / Folder / "admin" / "tnsnames.ora";
            if (Exists(Candidate))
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

// The name an alias is looked up by: "SALES." is SALES with an empty domain, the same alias.
static std::string AliasKey(const std::string& Name) {
    std::string Key = AsciiUpper(Name);
    while (!Key.empty() && Key.back() == '.')
        Key.pop_back();
    return Key;
}

std::optional<ServerAddress> LookupTnsAlias(const std::string& FileName, const std::string& Alias) {
    const std::string Wanted = AliasKey(TrimBlanksAndBreaks(Alias));
    if (Wanted.empty() || FileName.empty())
        return std::nullopt;
    std::vector<TnsEntry> Entries = ParseTnsFile(FileName);
    const TnsEntry* Match = nullptr;
    for (const TnsEntry& Entry : Entries)
        for (const std::string& Name : Entry.Names) {
            if (AliasKey(Name) != Wanted || Match == &Entry)
                continue;
            // The same name twice (in one file or through an IFILE): which one the user edited
            // last cannot be told, and the wrong one writes to another database.
            if (Match)
                throw EDatabaseError("The network alias " + TrimBlanksAndBreaks(Alias) +
                                     " is ambiguous: it is defined twice, at \"" + Match->FileName +
                                     "\" line " + std::to_string(Match->Line) + " and \"" +
                                     Entry.FileName + "\" line " + std::to_string(Entry.Line) +
                                     ". Keep one of them.");
            Match = &Entry;
        }
    // A name without a domain also finds the alias of that name with a domain; a name with a
    // domain finds only itself (SALES.EAST never reaches SALES.WEST, nor PROD.EXAMPLE.COM PROD).
    // Two such aliases make the name ambiguous: taking the first would write to a database the
    // user may not have meant.
    if (!Match && Wanted.find('.') == std::string::npos) {
        std::vector<std::pair<const TnsEntry*, std::string>> Found;
        for (const TnsEntry& Entry : Entries)
            for (const std::string& Name : Entry.Names)
                if (AsciiUpper(WithoutDomain(Name)) == Wanted &&
                    (Found.empty() || Found.back().first != &Entry))
                    Found.emplace_back(&Entry, Name);
        if (Found.size() > 1) {
            std::string Names;
            for (size_t Index = 0; Index < Found.size(); ++Index)
                Names += (Index == 0                  ? ""
                          : Index + 1 == Found.size() ? " and "
                                                      : ", ") +
                         Found[Index].second + " (\"" + Found[Index].first->FileName + "\" line " +
                         std::to_string(Found[Index].first->Line) + ")";
            throw EDatabaseError("The network alias " + TrimBlanksAndBreaks(Alias) +
                                 " is ambiguous: it matches " + Names +
                                 ". Name the alias with its domain.");
        }
        if (!Found.empty())
            Match = Found.front().first;
    }
    if (!Match)
        return std::nullopt;

    ServerAddress Address;
    std::vector<ServerEndpoint> Addresses = TnsAddresses(*Match, Alias);
    if (Addresses.empty())
        return std::nullopt;
    // A description that names no SID or service would otherwise reach whatever database the
    // logon names elsewhere.
    for (const ServerEndpoint& Each : Addresses)
        if (Each.Database.empty() && Addresses.size() > 1)
            throw EDatabaseError("The network alias " + TrimBlanksAndBreaks(Alias) + " in \"" +
                                 Match->FileName + "\" line " + std::to_string(Match->Line) +
                                 " has a description without a SID or SERVICE_NAME (the address " +
                                 Each.Host + ":" + std::to_string(Each.Port) +
                                 "): each description names its own in CONNECT_DATA.");
    Address.Host = Addresses.front().Host;
    Address.Port = Addresses.front().Port;
    Address.Database = Addresses.front().Database;
    Address.ByServiceName = Addresses.front().ByServiceName;
    Address.MoreAddresses.assign(Addresses.begin() + 1, Addresses.end());
    Address.Alias = TrimBlanksAndBreaks(Alias);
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
        if (!Address.Host.empty() && !Number)
            throw MakeOracleError("ORA-12154",
                                  "TNS:could not resolve the connect identifier specified",
                                  "connect identifier: " + Text + " has the port \"" + PortText +
                                      "\": a port is a number from 1 to 65535.");
        if (Address.Host.empty() || Address.Database.empty())
            throw Unresolved();
        Address.Port = *Number;
        return Address;
    }
    if (Text.empty())
        throw Unresolved();
    const std::string TnsFile = FindTnsNamesFile();
    if (auto Alias = LookupTnsAlias(TnsFile, Text)) {
        if (Alias->Database.empty())
            throw MakeOracleError("ORA-12154",
                                  "TNS:could not resolve the connect identifier specified",
                                  "connect identifier: " + Text + "; its entry in \"" + TnsFile +
                                      "\" names no SID or SERVICE_NAME");
        return *Alias;
    }
    if (Port > 0 && !TrimBlanksAndBreaks(Database).empty()) {
        Address.Host = Text;
        Address.Port = Port;
        Address.Database = TrimBlanksAndBreaks(Database);
        return Address;
    }
    // Say where the alias was looked for, so that a missing or misplaced file shows.
    throw MakeOracleError(
        "ORA-12154", "TNS:could not resolve the connect identifier specified",
        "connect identifier: " + Text +
            (TnsFile.empty() ? "; no tnsnames.ora was found (looked for " + TnsNamesPlaces() + ")"
                             : "; it is not an alias in \"" + TnsFile + "\""));
}

} // namespace db
