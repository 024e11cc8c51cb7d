#pragma once
/// One record of the BBS user file USERS.DAT: 1567 bytes, of which the scan reads the name, the
/// birth date, the sex and ten counters, each straight from the bytes with the readers below
/// (which field is which statistic is kStatistics, shared/statistics.h). Integers are
/// little-endian two's complement.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tally {

inline constexpr int kUserRecordLength = 1567;

/// Where each field the scan reads lies in the record, and the size of the two texts in bytes.
namespace user_field {
inline constexpr std::size_t user_name = 0;  // length byte + 36
inline constexpr std::size_t user_name_size = 37;
inline constexpr std::size_t birth_date = 108;  // length byte + 8
inline constexpr std::size_t birth_date_size = 9;
inline constexpr std::size_t sex = 404;
inline constexpr std::size_t minutes_online = 405;  // 32-bit
inline constexpr std::size_t upload_kb = 409;       // 32-bit
inline constexpr std::size_t download_kb = 413;     // 32-bit
inline constexpr std::size_t uploads = 423;         // 16-bit from here on
inline constexpr std::size_t downloads = 425;
inline constexpr std::size_t logons = 427;
inline constexpr std::size_t posts = 429;
inline constexpr std::size_t email_sent = 431;
inline constexpr std::size_t feedback_sent = 433;
inline constexpr std::size_t timebank_minutes = 435;
}  // namespace user_field

/// The signed 32-bit integer at `bytes`, little-endian two's complement. Inline, as the two below:
/// the scan decodes every counter straight from its block with them.
inline std::int32_t little_endian_32(const std::uint8_t* bytes) {
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  // Two's complement: the conversion of an unsigned value above the signed range is modular.
  return static_cast<std::int32_t>(value);
}

/// The signed 16-bit integer at `bytes`, little-endian two's complement.
inline std::int16_t little_endian_16(const std::uint8_t* bytes) {
  const auto value =
      static_cast<std::uint16_t>(bytes[0] | static_cast<std::uint16_t>(bytes[1] << 8));
  return static_cast<std::int16_t>(value);
}

/// The character count of a length-prefixed field of `size` bytes: its first byte, cut at the
/// `size - 1` bytes that follow (the bytes past them belong to the next field).
inline std::size_t length_prefix(const std::uint8_t* field, std::size_t size) {
  return field[0] < size - 1 ? field[0] : size - 1;
}

/// The text of a length-prefixed field of `size` bytes: the length_prefix bytes after the count.
/// Cannot fail.
inline std::string_view decode_length_prefixed(const std::uint8_t* field, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(field + 1), length_prefix(field, size));
}

}  // namespace tally
