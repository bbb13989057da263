// The fuzz targets' reader of their input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace beepline::fuzz {

// Takes the input apart byte by byte; past its end every byte reads as 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  std::uint8_t Byte() {
    if (m_size == 0) return 0;
    --m_size;
    return *m_data++;
  }

  // A short string: a length byte (0 to 8), then its bytes. When dtmf is
  // set, each byte is folded into "0"-"9", "*" and "#".
  std::string String(bool dtmf) {
    static constexpr char kDtmf[] = "0123456789*#";
    std::string s(Byte() % 9, '\0');
    for (char& c : s) {
      const std::uint8_t b = Byte();
      c = dtmf ? kDtmf[b % 12] : static_cast<char>(b);
    }
    return s;
  }

  bool Empty() const { return m_size == 0; }

  std::string_view Rest() {
    const std::string_view rest(reinterpret_cast<const char*>(m_data), m_size);
    m_size = 0;
    return rest;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
};

}  // namespace beepline::fuzz
