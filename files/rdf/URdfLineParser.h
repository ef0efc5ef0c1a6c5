// The statement grammar of N-Triples and N-Quads: one statement per line, each term read in full
// (escapes, language tags, datatypes, graphs), so no statement is lost or cut.
#pragma once

#include <string>
#include <string_view>

/// Kinds of the terms of a statement.
enum class TRdfTermKind { Iri, Blank, Literal };

/// One statement with its terms: IRIs without angle brackets, blank nodes as "_:label", literals
/// unescaped; the graph is empty for the default graph.
struct TRdfLineStatement {
    std::string Subject;
    std::string Predicate;
    std::string Object;
    TRdfTermKind ObjectKind = TRdfTermKind::Iri;
    std::string Datatype;
    std::string Language;
    std::string Graph;
};

/// What a line holds.
enum class TRdfLineResult { Statement, Empty, Fault };

/// Reads one line. Empty lines and comment lines give Empty. A line that is not one statement of
/// the grammar gives Fault with the reason and its 1-based column in Error. Quads: a graph term is
/// allowed before the final ".".
TRdfLineResult ParseRdfLine(std::string_view Line, bool Quads, TRdfLineStatement& Statement,
                            std::string& Error);

/// The predicate of a statement whose line is read only so far as Start: as much of it as Start
/// holds, read by the grammar, once its subject is whole; empty before.
std::string RdfLinePredicateSoFar(std::string_view Start);
