// Base of the destination side of a task: one destination, or one per item.
#include "core/options/sets/UDestSetOptions.h"

#include "core/options/dest/UDestOptions.h"
#include "core/model/USessionModelFactory.h"

TDestSetOptions::TDestSetOptions(std::string DestType)
    : FDestType(std::move(DestType)),
      FDestOptions(GetSessionModelFactory().NewDestOptions(FDestType)) {}

TDestSetOptions::~TDestSetOptions() = default;

std::string TDestSetOptions::Validate() const {
    return FDestOptions ? FDestOptions->Validate() : std::string();
}
