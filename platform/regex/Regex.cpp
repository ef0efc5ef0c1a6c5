// Perl-compatible regular expressions over bytes (PCRE2), compiled once per pattern and cached.
#include "platform/regex/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <map>
#include <utility>

struct Regex::Code {
    std::string Pattern;
    pcre2_code* Compiled = nullptr;
    std::size_t GroupCount = 0;

    // Owns the PCRE2 code, so copying is deleted: two owners would free it twice. A failed compile
    // leaves the pointer null, which pcre2_code_free accepts.
    Code() = default;
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;
    ~Code() { pcre2_code_free(Compiled); }
};

namespace {

/// Process-wide cache of compiled patterns. The program matches on one thread only.
struct PatternCache {
    /// Bounds memory when patterns come from user input; a full cache starts over.
    static constexpr std::size_t kMaxEntries = 1024;
    // Keyed by pattern and case flag, since the same text compiles to different code for each
    // flag.
    std::map<std::pair<std::string, bool>, std::shared_ptr<const Regex::Code>> Entries;
    std::size_t CompileCount = 0;
};

PatternCache& Cache() {
    static PatternCache Instance;
    return Instance;
}

/// Match data sized for the pattern, freed on scope exit.
class MatchData {
public:
    explicit MatchData(const pcre2_code* Code)
        : Data_(pcre2_match_data_create_from_pattern(Code, nullptr)) {
        if (!Data_)
            throw EKestrova("Out of memory for regular expression match data");
    }
    ~MatchData() { pcre2_match_data_free(Data_); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* Get() const { return Data_; }

private:
    pcre2_match_data* Data_;
};

} // namespace

static std::string PcreMessage(int ErrorCode) {
    PCRE2_UCHAR Buffer[256];
    int Length = pcre2_get_error_message(ErrorCode, Buffer, sizeof Buffer);
    if (Length < 0)
        return "regular expression error " + std::to_string(ErrorCode);
    return std::string(reinterpret_cast<const char*>(Buffer), static_cast<std::size_t>(Length));
}

Regex Regex::Compile(const std::string& Pattern, bool CaseInsensitive) {
    PatternCache& Store = Cache();
    auto Key = std::make_pair(Pattern, CaseInsensitive);
    auto Found = Store.Entries.find(Key);
    if (Found != Store.Entries.end())
        return Regex(Found->second);

    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    auto Compiled = std::make_shared<Code>();
    Compiled->Pattern = Pattern;
    Compiled->Compiled =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(),
                      CaseInsensitive ? PCRE2_CASELESS : 0, &ErrorCode, &ErrorOffset, nullptr);
    // Counted before the failure check, so a bad pattern counts too, and again on each try, as it
    // is never stored.
    ++Store.CompileCount;
    if (!Compiled->Compiled)
        throw ERegexError(PcreMessage(ErrorCode), Pattern, ErrorOffset);
    // JIT speeds up the detectors that run patterns over many sample values; without it the
    // interpreter gives the same results.
    pcre2_jit_compile(Compiled->Compiled, PCRE2_JIT_COMPLETE);
    uint32_t Groups = 0;
    pcre2_pattern_info(Compiled->Compiled, PCRE2_INFO_CAPTURECOUNT, &Groups);
    Compiled->GroupCount = Groups;

    // Clearing drops only the cache's references; Regex objects still in use keep their code alive
    // through their shared pointers.
    if (Store.Entries.size() >= PatternCache::kMaxEntries)
        Store.Entries.clear();
    Store.Entries.emplace(std::move(Key), Compiled);
    return Regex(std::move(Compiled));
}

std::size_t Regex::CompileCount() {
    return Cache().CompileCount;
}

const std::string& Regex::Pattern() const {
    return Code_->Pattern;
}

std::size_t Regex::GroupCount() const {
    return Code_->GroupCount;
}

/// Runs one search; returns the number of group slots set, 0 for no match.
static int RunMatch(const pcre2_code* Code, std::string_view Text, std::size_t StartOffset,
                    pcre2_match_data* Data, const std::string& Pattern) {
    // The whole text is passed with an offset, not a cut-off tail, so that lookbehind and ^ still
    // see the bytes before StartOffset.
    int Result = pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(Text.data()), Text.size(),
                             StartOffset, 0, Data, nullptr);
    if (Result == PCRE2_ERROR_NOMATCH)
        return 0;
    if (Result < 0)
        throw ERegexError(PcreMessage(Result), Pattern, 0);
    return Result;
}

bool Regex::IsMatch(std::string_view Text) const {
    MatchData Data(Code_->Compiled);
    return RunMatch(Code_->Compiled, Text, 0, Data.Get(), Code_->Pattern) > 0;
}

static void FillMatch(std::string_view Text, pcre2_match_data* Data, std::size_t GroupCount,
                      RegexMatch& Match) {
    const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer(Data);
    uint32_t Pairs = pcre2_get_ovector_count(Data);
    // One slot per group plus the whole match, so a group that took no part still has an entry,
    // with Matched false.
    Match.Groups.assign(GroupCount + 1, RegexGroup{});
    for (std::size_t Index = 0; Index <= GroupCount && Index < Pairs; ++Index) {
        // Offsets lie in pairs: group 1 starts at Vector[2] and ends at Vector[3].
        PCRE2_SIZE Start = Vector[2 * Index];
        PCRE2_SIZE End = Vector[2 * Index + 1];
        if (Start == PCRE2_UNSET || End < Start)
            continue;
        RegexGroup& Group = Match.Groups[Index];
        Group.Matched = true;
        Group.Offset = Start;
        Group.Text.assign(Text.substr(Start, End - Start));
    }
}

bool Regex::FirstMatch(std::string_view Text, RegexMatch& Match, std::size_t StartOffset) const {
    Match.Groups.clear();
    // PCRE2 reports an offset past the end as an error, which RunMatch would throw; here it is
    // simply no match.
    if (StartOffset > Text.size())
        return false;
    MatchData Data(Code_->Compiled);
    if (RunMatch(Code_->Compiled, Text, StartOffset, Data.Get(), Code_->Pattern) == 0)
        return false;
    FillMatch(Text, Data.Get(), Code_->GroupCount, Match);
    return true;
}

std::vector<RegexMatch> Regex::AllMatches(std::string_view Text) const {
    std::vector<RegexMatch> Matches;
    MatchData Data(Code_->Compiled);
    std::size_t Offset = 0;
    // The end itself is searched too: a* on "baa" gives an empty match at 0, "aa" at 1 and an
    // empty match at 3.
    while (Offset <= Text.size()) {
        if (RunMatch(Code_->Compiled, Text, Offset, Data.Get(), Code_->Pattern) == 0)
            break;
        RegexMatch Match;
        FillMatch(Text, Data.Get(), Code_->GroupCount, Match);
        // \K can end a match before its start; never move backwards.
        std::size_t End = std::max(Match.End(), Match.Offset());
        Offset = End > Offset ? End : Offset + 1;
        // An empty match found further on would be found again from its own position: (?=b) on
        // "aab" matches at 2, so the next search starts at 3.
        if (Match.Text().empty())
            Offset = std::max(Offset, Match.Offset() + 1);
        Matches.push_back(std::move(Match));
    }
    return Matches;
}
