/*
 * Reads and writes the fixed-size fields of the binary files: 32-bit integers, floats and doubles
 * as their raw bit patterns in little-endian byte order, single bytes, and text as a 32-bit length
 * followed by its bytes with no terminator. Every reader call throws quorel_error when the stream
 * holds fewer bytes than the field needs, so a short file never yields a partly filled value.
 */
#include "simulation/BinaryStream.h"

#include <bit>

#include "simulation/LittleEndian.h"
#include "simulation/quorel_error.h"

namespace {

template <class U>
void PutLE(std::ostream& out, U bits) {
  // Byte i takes bits 8i to 8i+7, so the least significant byte comes first on any host:
  // 0x01020304 is written as 04 03 02 01.
  unsigned char bytes[sizeof(U)];
  for (std::size_t i = 0; i < sizeof(U); ++i)
    bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  out.write(reinterpret_cast<const char*>(bytes), sizeof(U));
}

}  // namespace

void BinaryWriter::I32(std::int32_t value) {
  PutLE(out_, static_cast<std::uint32_t>(value));
}
void BinaryWriter::F32(float value) {
  // bit_cast keeps the exact bit pattern, so NaNs and signed zeros read back unchanged.
  PutLE(out_, std::bit_cast<std::uint32_t>(value));
}
void BinaryWriter::F64(double value) {
  PutLE(out_, std::bit_cast<std::uint64_t>(value));
}
void BinaryWriter::Byte(std::uint8_t value) {
  out_.put(static_cast<char>(value));
}

void BinaryWriter::Str(const std::string& text) {
  // The length goes first as a signed 32-bit value; Str on the reading side rejects a negative
  // one.
  I32(static_cast<std::int32_t>(text.size()));
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void BinaryReader::Read(unsigned char* bytes, std::size_t count) {
  in_.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
  // A short read throws instead of returning the zeroed or stale bytes in the buffer.
  if (static_cast<std::size_t>(in_.gcount()) != count) {
    throw quorel_error("The file ends in the middle of a field.");
  }
}

std::int32_t BinaryReader::I32() {
  unsigned char bytes[4];
  Read(bytes, 4);
  return static_cast<std::int32_t>(LoadU32LE(bytes));
}

float BinaryReader::F32() {
  unsigned char bytes[4];
  Read(bytes, 4);
  return LoadFloatLE(bytes);
}

double BinaryReader::F64() {
  unsigned char bytes[8];
  Read(bytes, 8);
  return LoadDoubleLE(bytes);
}

std::uint8_t BinaryReader::Byte() {
  unsigned char byte;
  Read(&byte, 1);
  return byte;
}

std::string BinaryReader::Str() {
  const std::int32_t length = I32();
  if (length < 0) throw quorel_error("A text field has a negative length.");
  std::string text;
  char chunk[4096];
  // The text grows in chunks of at most 4096 bytes only as they arrive, so a length larger than
  // the file throws at the end of the data instead of reserving the claimed size up front; a
  // length of 10000 reads 4096, 4096 and 1808 bytes.
  for (std::int32_t left = length; left > 0;) {
    const auto take = static_cast<std::streamsize>(left < 4096 ? left : 4096);
    in_.read(chunk, take);
    if (in_.gcount() != take) throw quorel_error("The file ends in the middle of a text field.");
    text.append(chunk, static_cast<std::size_t>(take));
    left -= static_cast<std::int32_t>(take);
  }
  return text;
}
