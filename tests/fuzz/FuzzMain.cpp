// The libFuzzer entry of one target, chosen by QUOREL_FUZZ_ENTRY.
#include "targets/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QUOREL_FUZZ_ENTRY(data, size);
}
