// The N-Quads loader: one statement per line with its graph.
#pragma once

#include "files/URdfLoader.h"

#include <memory>
#include <string_view>

class TBlockTextReader;

/// Reads one statement per line. Unlike the other line loaders it keeps predicates as full IRIs
/// and stores the graph IRI; a language tag goes to the datatype column only.
class TNqLoader : public TRdfLoader {
public:
    TNqLoader();
    ~TNqLoader() override;

    void Load() override;
    bool HasMore() override;
    void LoadNext() override;
    void Reset() override;

    /// One line of the file (exposed for the fuzz target).
    void ParseQuadLine(std::string_view Line);

private:
    void OpenReader();
    void ReadLines();

    std::unique_ptr<TBlockTextReader> FReader;
};
