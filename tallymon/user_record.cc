#include "tallymon/user_record.h"

namespace tally {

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
