// Base of the source side of a task: one item or many items of one kind.
#include "core/options/sets/USourceSetOptions.h"

#include "core/model/USessionModelFactory.h"
#include "core/options/source/USourceOptions.h"

TSourceSetOptions::TSourceSetOptions(std::string SourceType)
    : FSourceType(std::move(SourceType)),
      FSourceOptions(GetSessionModelFactory().NewSourceOptions(FSourceType)) {}

TSourceSetOptions::~TSourceSetOptions() = default;

std::string TSourceSetOptions::Validate() const {
    if (!FSourceOptions)
        return "";
    if (std::string Error = FSourceOptions->Validate(); !Error.empty())
        return Error;
    return FSourceOptions->StoredSelectionProblem();
}
