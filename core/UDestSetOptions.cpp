// Base of the destination side of a task: one destination, or one per item.
#include "core/UDestSetOptions.h"

#include "core/UDestOptions.h"
#include "core/USessionModelFactory.h"

TDestSetOptions::TDestSetOptions(std::string DestType)
    : FDestType(std::move(DestType)),
      FDestOptions(GetSessionModelFactory().NewDestOptions(FDestType)) {}

TDestSetOptions::~TDestSetOptions() = default;
