// The N-Triples loader: one statement per line, blank nodes folded into the statement that refers
// to them.
#pragma once

#include "files/URdfLoader.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class TBlockTextReader;

/// Reads one statement per line. Predicates are stored as local names (with "_<tag>" for a
/// language-tagged literal). A statement whose object is a blank node that its subject is not
/// links the node: the node's own later statements are stored on the referring subject under the
/// referring predicate, and the linking statement itself is not stored.
class TNtLoader : public TRdfLoader {
public:
    TNtLoader();
    ~TNtLoader() override;

    void Load() override;
    bool HasMore() override;
    void LoadNext() override;
    void Reset() override;

    /// One line of the file (exposed for the fuzz target).
    void ParseTripleLine(std::string_view Line);

private:
    struct TLink {
        std::string Subject;
        std::string Property;
    };
    void OpenReader();
    void ReadLines();

    std::unique_ptr<TBlockTextReader> FReader;
    /// Blank-node label -> the subject and property that refer to it (the first reference wins).
    /// A hash lookup per line: a query per line over an unindexed table grows with the square of
    /// the links.
    std::unordered_map<std::string, TLink> FLinks;
};
