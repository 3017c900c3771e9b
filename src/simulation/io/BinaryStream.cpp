#include "simulation/io/BinaryStream.h"

#include <bit>

#include "simulation/io/LittleEndian.h"
#include "simulation/quorel_error.h"

namespace {

// Bytes straight to the stream's buffer: a file holds hundreds of thousands of small fields, and
// the stream's own write checks and locks for each of them. A short write marks the stream bad,
// as its write would.
void Put(std::ostream& out, const char* bytes, std::size_t count) {
  const auto n = static_cast<std::streamsize>(count);
  if (!out.good() || out.rdbuf()->sputn(bytes, n) != n) out.setstate(std::ios::badbit);
}

template <class U>
void PutLE(std::ostream& out, U bits) {
  char bytes[sizeof(U)];
  for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
  Put(out, bytes, sizeof(U));
}

}  // namespace

void BinaryWriter::I32(std::int32_t value) {
  PutLE(out_, static_cast<std::uint32_t>(value));
}
void BinaryWriter::F32(float value) {
  PutLE(out_, std::bit_cast<std::uint32_t>(value));
}
void BinaryWriter::F64(double value) {
  PutLE(out_, std::bit_cast<std::uint64_t>(value));
}
void BinaryWriter::Byte(std::uint8_t value) {
  const char byte = static_cast<char>(value);
  Put(out_, &byte, 1);
}

void BinaryWriter::Str(const std::string& text) {
  I32(static_cast<std::int32_t>(text.size()));
  Put(out_, text.data(), text.size());
}

void BinaryReader::Read(unsigned char* bytes, std::size_t count) {
  // From the stream's buffer directly, as the writer puts them.
  const auto n = static_cast<std::streamsize>(count);
  if (!in_.good() || in_.rdbuf()->sgetn(reinterpret_cast<char*>(bytes), n) != n) {
    in_.setstate(std::ios::failbit | std::ios::eofbit);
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
  for (std::int32_t left = length; left > 0;) {
    const auto take = static_cast<std::streamsize>(left < 4096 ? left : 4096);
    in_.read(chunk, take);
    if (in_.gcount() != take) throw quorel_error("The file ends in the middle of a text field.");
    text.append(chunk, static_cast<std::size_t>(take));
    left -= static_cast<std::int32_t>(take);
  }
  return text;
}
