// The N-Quads loader: one statement per line with its graph.
#pragma once

#include "files/rdf/UNtLoader.h"

/// Reads one statement per line. Unlike the N-Triples loader it keeps predicates as full IRIs and
/// stores the graph; a language tag goes to the datatype column only.
class TNqLoader : public TRdfLineLoader {
public:
    TNqLoader();

protected:
    void Store(TRdfLineStatement& Statement) override;
};
