// Loading a Tarvo source and the one forward pass that finds its blocks: the main row run,
// the modules, the parameter block and the carrier records.
#pragma once

#include <optional>
#include <string>

#include "driver/bytes.h"
#include "driver/conversion.h"

namespace tarvo {

inline constexpr uint8_t kRowRunSigF0[] = {0x80, 0x00, 0x02, 0xF0, 0x03, 0x03, 0xC0};
inline constexpr uint8_t kRowRunSigA0[] = {0x80, 0x00, 0x02, 0xA0, 0x03, 0x03, 0xC0};
inline constexpr uint8_t kParameterSig[] = {0x80, 0x00, 0x02, 0xF5, 0x03, 0x03};
inline constexpr uint8_t kCarrierSig[] = {0x80, 0x00, 0x02, 0xE8, 0x03, 0x03};
inline constexpr size_t kParameterBodySize = 62;
inline constexpr size_t kBlockTrailerSize = 4;
inline constexpr size_t kModuleHeaderUnit = 16;

// Reads the whole source; prints "file size: %d\n". Nothing when it cannot be opened.
std::optional<Bytes> load_source(Conversion &c, const std::string &path);

// Decodes one 2-byte parameter entry i (1 to 31).
uint16_t decode_parameter(int i, uint8_t first, uint8_t second);

// The block scanner. Fills c.source, printing a line for a module header, module row or
// carrier record cut off by the end of the source and for each module beyond the 31st (passed
// over). Returns false only for a source it refuses (carrier blocks of different record sizes),
// with a line that says so.
bool scan_blocks(Conversion &c, ByteSlice source);

}  // namespace tarvo
