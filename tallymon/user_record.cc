#include "tallymon/user_record.h"

#include <algorithm>

namespace tally {
namespace {

std::int32_t little_endian_32(const std::uint8_t* bytes) {
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  // Two's complement: the conversion of an unsigned value above the signed range is modular.
  return static_cast<std::int32_t>(value);
}

std::int16_t little_endian_16(const std::uint8_t* bytes) {
  const auto value =
      static_cast<std::uint16_t>(bytes[0] | static_cast<std::uint16_t>(bytes[1] << 8));
  return static_cast<std::int16_t>(value);
}

}  // namespace

std::string_view decode_length_prefixed(const std::uint8_t* field, std::size_t size) {
  // A count larger than the field is cut at the field's width: the bytes past it belong to the
  // next field.
  const std::size_t count = std::min<std::size_t>(field[0], size - 1);
  return std::string_view(reinterpret_cast<const char*>(field + 1), count);
}

UserRecord decode_user_record(const std::uint8_t* record) {
  namespace f = user_field;
  UserRecord user;
  user.user_name = decode_length_prefixed(record + f::user_name, f::user_name_size);
  user.birth_date = decode_length_prefixed(record + f::birth_date, f::birth_date_size);
  user.sex = record[f::sex];
  user.minutes_online = little_endian_32(record + f::minutes_online);
  user.upload_kb = little_endian_32(record + f::upload_kb);
  user.download_kb = little_endian_32(record + f::download_kb);
  user.uploads = little_endian_16(record + f::uploads);
  user.downloads = little_endian_16(record + f::downloads);
  user.logons = little_endian_16(record + f::logons);
  user.posts = little_endian_16(record + f::posts);
  user.email_sent = little_endian_16(record + f::email_sent);
  user.feedback_sent = little_endian_16(record + f::feedback_sent);
  user.timebank_minutes = little_endian_16(record + f::timebank_minutes);
  return user;
}

}  // namespace tally
