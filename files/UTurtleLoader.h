// The Turtle and N3 loader: the common line layout of these files read line by line.
#pragma once

#include "files/URdfLoader.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBlockTextReader;

/// Reads Turtle laid out with the subject on the first line of a statement and one
/// predicate-object pair per line; a statement ends at a line ending in ".". Prefix lines are
/// recorded, subjects are prefix-expanded, predicates are stored as local names, members of a
/// bracketed blank node are stored on the outer subject under "<node>_<predicate>", and a language
/// tag is added to the predicate as "<predicate>_<tag>". Multi-line or escaped literals, several
/// statements on one line, nested brackets and collections are outside this layout and give
/// partial values, never errors.
class TTurtleLoader : public TRdfLoader {
public:
    TTurtleLoader();
    ~TTurtleLoader() override;

    void Load() override;
    bool HasMore() override;
    void LoadNext() override;
    void Reset() override;

    /// One predicate-object text of a statement of the subject (exposed for the fuzz target).
    void ParsePredicateObject(const std::string& Subject, std::string_view Text);

private:
    void OpenReader();
    /// Reads lines until the chunk is complete (or the file ends); prefix lines are declared only
    /// when DeclarePrefixes.
    void ReadStatements(bool DeclarePrefixes);
    void ParsePrefix(std::string_view Line);
    void ParseStatement();

    std::unique_ptr<TBlockTextReader> FReader;
    std::vector<std::string> FStatementLines;
    std::string FPredicate;
    std::string FBlankNodeName;
    int64_t FStatementLineCount = 0;
    int64_t FStatementCount = 0;
};
