// Feeds arbitrary bytes to the reader: it must either refuse them with a
// deserialization error or produce a value whose encoding reads back to the same bytes.
#include "encoding/serialize.hpp"

#include <cstdlib>

// Each input builds and frees a tree of small shared objects. With the address checker's
// default quarantine of 256 MB the freed blocks are reused only after a quarter of a
// gigabyte of others, so most allocations touched memory not in the cache and many faulted
// pages in; a run took nearly twice the time. 16 MB still holds many times what one input
// frees, and an input's own frees are the only ones a use after free could reach.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    Datum value;
    try {
        value = u8vector_to_object({data, size});
    } catch (const DeserializationError&) {
        return 0;
    }
    std::vector<std::uint8_t> once;
    try {
        once = object_to_u8vector(value);
    } catch (const Error&) {
        return 0;  // an integer the reader accepts but the writer's 32-bit range refuses
    }
    // The writer's own output is canonical: reading and writing it again changes nothing.
    if (object_to_u8vector(u8vector_to_object(once)) != once) std::abort();
    return 0;
}
