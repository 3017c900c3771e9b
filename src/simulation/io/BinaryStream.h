#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

// Little-endian binary fields of the program's files: i32, f32, f64, single bytes and texts
// stored as an i32 length followed by the bytes. The reader throws quorel_error on a truncated
// or malformed stream; it never reserves memory from a length read from the stream, but grows
// buffers only as bytes actually arrive.
class BinaryWriter {
 public:
  explicit BinaryWriter(std::ostream& out) : out_(out) {}
  void I32(std::int32_t value);
  void F32(float value);
  void F64(double value);
  void Byte(std::uint8_t value);
  void Str(const std::string& text);

 private:
  std::ostream& out_;
};

class BinaryReader {
 public:
  explicit BinaryReader(std::istream& in) : in_(in) {}
  std::int32_t I32();
  float F32();
  double F64();
  std::uint8_t Byte();
  /// A text; lengths below 0 are malformed.
  std::string Str();

 private:
  void Read(unsigned char* bytes, std::size_t count);
  std::istream& in_;
};
