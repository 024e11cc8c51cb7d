#pragma once
/// The error codes Windows reports for file calls (GetLastError), turned into the errno values
/// the file layer's one error table tells apart. Plain data: the codes are Windows' published
/// values, so the table is tested on every platform.

#include <cstdint>

namespace tally {

/// Windows error codes the file calls report.
namespace windows_error {
inline constexpr std::uint32_t file_not_found = 2;
inline constexpr std::uint32_t path_not_found = 3;
inline constexpr std::uint32_t too_many_open_files = 4;
inline constexpr std::uint32_t access_denied = 5;
inline constexpr std::uint32_t not_enough_memory = 8;
inline constexpr std::uint32_t invalid_drive = 15;
inline constexpr std::uint32_t write_protect = 19;
inline constexpr std::uint32_t bad_unit = 20;
inline constexpr std::uint32_t not_ready = 21;
inline constexpr std::uint32_t crc = 23;
inline constexpr std::uint32_t seek = 25;
inline constexpr std::uint32_t not_dos_disk = 26;
inline constexpr std::uint32_t sector_not_found = 27;
inline constexpr std::uint32_t write_fault = 29;
inline constexpr std::uint32_t read_fault = 30;
inline constexpr std::uint32_t gen_failure = 31;
inline constexpr std::uint32_t sharing_violation = 32;
inline constexpr std::uint32_t lock_violation = 33;
inline constexpr std::uint32_t wrong_disk = 34;
inline constexpr std::uint32_t handle_disk_full = 39;
inline constexpr std::uint32_t bad_netpath = 53;
inline constexpr std::uint32_t bad_dev_type = 66;
inline constexpr std::uint32_t dev_not_exist = 55;
inline constexpr std::uint32_t bad_net_name = 67;
inline constexpr std::uint32_t file_exists = 80;
inline constexpr std::uint32_t cannot_make = 82;
inline constexpr std::uint32_t invalid_parameter = 87;
inline constexpr std::uint32_t disk_full = 112;
inline constexpr std::uint32_t invalid_name = 123;
inline constexpr std::uint32_t bad_pathname = 161;
inline constexpr std::uint32_t negative_seek = 131;
inline constexpr std::uint32_t dir_not_empty = 145;
inline constexpr std::uint32_t busy = 170;
inline constexpr std::uint32_t already_exists = 183;
inline constexpr std::uint32_t filename_exced_range = 206;
inline constexpr std::uint32_t file_too_large = 223;
inline constexpr std::uint32_t directory = 267;
inline constexpr std::uint32_t disk_quota_exceeded = 1295;
inline constexpr std::uint32_t outofmemory = 14;
inline constexpr std::uint32_t no_media_in_drive = 1112;
inline constexpr std::uint32_t unrecognized_media = 1785;
inline constexpr std::uint32_t io_device = 1117;
inline constexpr std::uint32_t user_mapped_file = 1224;
inline constexpr std::uint32_t unable_to_remove_replaced = 1175;
inline constexpr std::uint32_t unable_to_move_replacement = 1176;
inline constexpr std::uint32_t unable_to_move_replacement_2 = 1177;
inline constexpr std::uint32_t cant_resolve_filename = 1921;
}  // namespace windows_error

/// The errno value (positive) for Windows error `code`; for a code the table lacks, the code
/// carried as errno_value::for_windows_code gives it, which the file layer reports as a failure
/// its tables do not name and standard error as "Windows error <code>".
int errno_for_windows_error(std::uint32_t code);

}  // namespace tally
