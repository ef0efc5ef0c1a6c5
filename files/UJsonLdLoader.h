// The JSON-LD loader: a walk over the cached JSON tree of the file.
#pragma once

#include "files/URdfLoader.h"

#include <string>

class TJsonNode;
class TJsonObjectReader;

/// Walks the JSON tree: each element of "@graph" and each object that is not a plain map is a
/// resource whose subject is its "@id" (or "id", or the context's alias of "@id"), else a new
/// blank label "_:b<n>". Members become statements named as written ("@" dropped); type members
/// store the type's local name; a nested resource gives the outer subject a statement whose value
/// is its id; a value object stands for its value. The whole file is always read, so the estimate
/// is the exact statement count. The tree is shared with other readers of the file and is never
/// changed.
class TJsonLdLoader : public TRdfLoader {
public:
    explicit TJsonLdLoader(std::string Encoding);
    ~TJsonLdLoader() override;

    void Load() override;
    bool HasMore() override { return false; }
    void LoadNext() override;
    void Reset() override;

    /// Walks one parsed document (exposed for the fuzz target).
    void ParseDocument(const TJsonNode& Root);

private:
    void ParseNode(const std::string& Subject, const std::string& Name, const TJsonNode& Node);
    void ParseValue(const std::string& Subject, const std::string& Name, const TJsonNode& Node);
    void ParseArray(const std::string& Subject, const std::string& Name, const TJsonNode& Node);
    void ParseObject(const std::string& Subject, const std::string& Name, const TJsonNode& Node);
    void ParseMembers(const std::string& Subject, const TJsonNode& Node);
    void ReadContext(const TJsonNode& Node);
    void SetSubjectId(const TJsonNode& Node);
    void AddValue(const std::string& Subject, const std::string& Name, const std::string& Value);
    bool IsIdName(const std::string& Name) const;
    bool IsValueName(const std::string& Name) const;
    void ParseAll();

    std::string FEncoding;
    TJsonObjectReader* FObjectReader = nullptr;
    std::string FSubjectId;
    int FBlankCounter = 0;
    std::string FIdAlias;
    std::string FValueAlias;
    std::string FTypeAlias;
};

/// The local name of a type: the text after the last "#", else after the last "/", then without
/// any part up to a ":" or "\" and without an extension ("foaf:Person" gives Person).
std::string TypeLocalName(const std::string& Type);
