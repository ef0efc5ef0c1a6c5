// Source options of RDF graph files (Turtle, N-Triples, N-Quads, RDF/XML, JSON-LD).
#pragma once

#include "core/options/source/UFileSourceOptions.h"

#include <string>

class TRdfReaderSettings;

/// An RDF source. Session keys after the file-source keys: RdfDataMode, RdfClassType.
class TRdfSourceOptions : public TFileSourceOptions {
public:
    /// "S-P-O" for one row per triple, "Relational" for one row per subject.
    std::string RdfDataMode;
    /// The IRI of the class whose subjects are read in the relational mode; empty for all.
    std::string RdfClassType;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The file-source keys, then RdfDataMode and RdfClassType (through SetRdfClassType).
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// RdfDataMode, RdfClassType only in the relational mode, then the file-source comparison.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// A new RDF record source from the registered maker.
    void CreateDataReader() override;
    /// The file-source step and the file; the data mode and class; DataSetName := the local name
    /// of the class in the relational mode.
    void ConfigDataReader() override;
    bool HasHeader() const override { return true; }
    /// A graph has no delimiter: its columns come from the data mode and the class.
    std::string ColumnSettingsText() const override {
        return "the data mode RdfDataMode and the class RdfClassType";
    }
    /// The statement mode's columns subject, predicate, object and graph_name are the reader's
    /// own names.
    bool NamesItsColumnsItself() const override { return RdfDataMode != "Relational"; }
    /// In the relational mode: a column is its predicate, wherever the graph puts it.
    bool SelectsColumnsByName() const override { return RdfDataMode == "Relational"; }
    /// SourceUrl when set; else FileName, " DataMode: " and the mode, and in the relational mode
    /// " ClassType: " and the class.
    std::string GetSourceName() const override;

    /// RdfClassType := IRI; in the relational mode a non-empty IRI also names the item
    /// (DataSetName := its local name).
    void SetRdfClassType(const std::string& ClassIri);

protected:
    TRdfReaderSettings& RdfReader();

private:
    TRdfReaderSettings* FRdfReader = nullptr;
};

/// A column or item name made from an IRI: one pair of angle brackets removed; the text up to and
/// including the first "http://" (else "https://") dropped; then the part after the last "#"; else
/// a leading ":" or "@" cut; else the first ":" turned into "_"; else the part after the last "/".
/// So ".../0.1/name" gives name, "ex:code" ex_code, "@en" en and "_:b1" __b1.
std::string RdfLocalName(const std::string& Iri);
