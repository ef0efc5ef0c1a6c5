// Shared helpers of the RDF tests: statements as sets, and N-Triples / N-Quads text read back from
// the converters used as oracles.
#pragma once

#include "files/rdf/URdfFileStruct.h"
#include "platform/text/Charset.h"
#include "platform/db/VirtualTable.h"

#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace rdftest {

/// One row of the triple table: subject, predicate, object, graph, datatype or language.
struct TStatement {
    std::string Subject, Predicate, Object, Graph, Datatype;
    auto Tie() const { return std::tie(Subject, Predicate, Object, Graph, Datatype); }
    bool operator<(const TStatement& Other) const { return Tie() < Other.Tie(); }
    bool operator==(const TStatement& Other) const { return Tie() == Other.Tie(); }
};
using TStatements = std::multiset<TStatement>;

inline std::ostream& operator<<(std::ostream& Out, const TStatement& S) {
    return Out << "(" << S.Subject << " | " << S.Predicate << " | " << S.Object << " | " << S.Graph
               << " | " << S.Datatype << ")";
}

/// Every row of the struct's table.
inline TStatements TableStatements(TRdfFileStruct& Struct) {
    TStatements Result;
    for (const auto& Row : db::ReadAllRows(Struct.GetTable()))
        Result.insert({Row[0], Row[1], Row[2], Row[3], Row[4]});
    return Result;
}

/// A term of an N-Triples line as the converters write it.
struct TTerm {
    std::string Text; // IRI without brackets, blank label, or literal content (unescaped)
    bool Literal = false;
    std::string Language; // of a literal
    std::string Datatype; // IRI of a literal
};

/// The terms of one line of N-Triples or N-Quads output.
inline std::vector<TTerm> ParseOracleLine(std::string_view Line) {
    std::vector<TTerm> Terms;
    size_t At = 0;
    while (At < Line.size()) {
        const char C = Line[At];
        if (C == ' ' || C == '\t' || C == '.') {
            ++At;
        } else if (C == '<') {
            const size_t Close = Line.find('>', At);
            TTerm Term;
            Term.Text = Line.substr(At + 1, Close - At - 1);
            Terms.push_back(std::move(Term));
            At = Close + 1;
        } else if (C == '_') {
            const size_t End = Line.find_first_of(" \t", At);
            TTerm Term;
            Term.Text = Line.substr(At, End - At);
            Terms.push_back(std::move(Term));
            At = End;
        } else if (C == '"') {
            TTerm Term;
            Term.Literal = true;
            ++At;
            while (At < Line.size() && Line[At] != '"') {
                if (Line[At] != '\\') {
                    Term.Text += Line[At++];
                    continue;
                }
                const char Escape = Line[At + 1];
                At += 2;
                if (Escape == 'u' || Escape == 'U') {
                    const size_t Digits = Escape == 'u' ? 4 : 8;
                    AppendUtf8(Term.Text,
                               std::stoul(std::string(Line.substr(At, Digits)), nullptr, 16));
                    At += Digits;
                } else {
                    Term.Text += Escape == 'n'   ? '\n'
                                 : Escape == 't' ? '\t'
                                 : Escape == 'r' ? '\r'
                                                 : Escape;
                }
            }
            ++At;
            if (At < Line.size() && Line[At] == '@') {
                const size_t End = Line.find_first_of(" \t", At);
                Term.Language = Line.substr(At + 1, End - At - 1);
                At = End;
            } else if (Line.substr(At, 3) == "^^<") {
                const size_t Close = Line.find('>', At);
                Term.Datatype = Line.substr(At + 3, Close - At - 3);
                At = Close + 1;
            }
            Terms.push_back(std::move(Term));
        } else {
            ++At;
        }
    }
    return Terms;
}

} // namespace rdftest
