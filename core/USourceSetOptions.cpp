// Base of the source side of a task: one item or many items of one kind.
#include "core/USourceSetOptions.h"

#include "core/USessionModelFactory.h"
#include "core/USourceOptions.h"

TSourceSetOptions::TSourceSetOptions(std::string SourceType)
    : FSourceType(std::move(SourceType)),
      FSourceOptions(GetSessionModelFactory().NewSourceOptions(FSourceType)) {}

TSourceSetOptions::~TSourceSetOptions() = default;
