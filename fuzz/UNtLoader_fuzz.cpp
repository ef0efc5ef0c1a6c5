// Fuzz target of the N-Triples loader: any bytes (after one byte giving the chunk size) are loaded
// whole and in chunks, and read through both views of the triple table.
#include "fuzz/RdfFuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    return fuzzsupport::CheckRdfLoader(Data, Size, "nt");
}
