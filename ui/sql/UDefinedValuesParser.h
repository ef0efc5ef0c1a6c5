// Substitution variables of the SQL window: DEFINE lines and "&&name" references, and the word
// splitting they use. No window is involved, except for the question of PromptValue.
#pragma once

#include <string>
#include <utility>
#include <vector>

/// The next word of Text from Pos: blanks (codes 1 to 32) and empty "" pairs are skipped; a word
/// runs while the characters are above the blank, and a double quote starts a quoted part (to the
/// next double quote or the end) that may hold blanks; the quotes are not part of the word. Pos
/// ends after the word. Empty at the end of the text.
std::string GetNextParam(const std::string& Text, size_t& Pos);
/// The number of words after the first (words are taken until an empty one).
int ParamCount(const std::string& Text);
/// The word at Index, counting from 0 (the first word); empty when there is none.
std::string GetParam(const std::string& Text, int Index);

/// Reads the DEFINE lines of a script and replaces its "&&name" reference.
class TDefinedValuesParser {
public:
    /// The script's text (not owned); ReplaceVariables changes it.
    explicit TDefinedValuesParser(std::string& Lines) : FLines(Lines) {}

    /// Rebuilds DefinedValues from every "DEFINE..." (in any case) to the end of its line: " =" and
    /// "= " become "=", and every word after DEFINE is one name=value entry.
    void ReadDefines();
    /// When there are defined values: the name of the first "&&name" in the text is looked up, and
    /// every "&&name" of that name is replaced by its value. Other names stay as written.
    void ReplaceVariables();
    /// The value of a name (ignoring case); false when not defined.
    [[nodiscard]] bool FindValue(const std::string& Name, std::string& Value) const;

    /// name=value entries, in the order read.
    std::vector<std::pair<std::string, std::string>> DefinedValues;

private:
    std::string& FLines;
};
