// The N-Quads loader: one statement per line with its graph.
#include "files/rdf/UNqLoader.h"

TNqLoader::TNqLoader() : TRdfLineLoader(/*Quads=*/true) {}

void TNqLoader::Store(TRdfLineStatement& S) {
    const bool Literal = S.ObjectKind == TRdfTermKind::Literal;
    if (!Literal && PredicateLocalName(S.Predicate) == "type")
        AddClass(S.Object);
    TakeTriple(S.Subject, S.Predicate, S.Object, RdfLineObjectKind(S), S.Graph,
               S.Language.empty() ? S.Datatype : S.Language);
}
