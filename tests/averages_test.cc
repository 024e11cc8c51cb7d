#include "shared/averages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "shared/runtime_errors.h"
#include "shared/statistics.h"
#include "support/error_of.h"

namespace tally {
namespace {

using testing::error_of;

// Totals of `users` users read from record 3 on (the SysOp left out).
Totals totals_of(float users) {
  Totals t;
  t.next_record = 3 + users;
  return t;
}

TEST(Averages, RoundedAndFractional) {
  Totals t = totals_of(2);
  t.sum[statistic("timebank_minutes")] = 5;  // 2.5 -> 2
  t.sum[statistic("minutes_online")] = 7;    // 3.5 -> 4
  t.sum[statistic("logons")] = -3;           // -1.5 -> -2
  t.sum[statistic("age")] = -122.8f;         // -61.4 -> -61
  t.sum[statistic("download_kb")] = 65534;   // 32767
  t.sum[statistic("upload_kb")] = -65537;    // -32768.5 -> -32768
  t.sum[statistic("posts")] = 1;             // fractions are not rounded
  t.sum[statistic("email_sent")] = 5;
  t.sum[statistic("feedback_sent")] = -3;
  t.sum[statistic("downloads")] = 2469;
  t.sum[statistic("uploads")] = 0;
  t.male_count = 2;
  t.female_count = 1;
  const Averages a = compute_averages(t, 3);
  EXPECT_EQ(a.user_count, 2);
  EXPECT_EQ(a.average[statistic("timebank_minutes")], 2);
  EXPECT_EQ(a.average[statistic("minutes_online")], 4);
  EXPECT_EQ(a.average[statistic("logons")], -2);
  EXPECT_EQ(a.average[statistic("age")], -61);
  EXPECT_EQ(a.average[statistic("download_kb")], 32767);
  EXPECT_EQ(a.average[statistic("upload_kb")], -32768);
  EXPECT_EQ(a.average[statistic("posts")], 0.5f);
  EXPECT_EQ(a.average[statistic("email_sent")], 2.5f);
  EXPECT_EQ(a.average[statistic("feedback_sent")], -1.5f);
  EXPECT_EQ(a.average[statistic("downloads")], 1234.5f);
  EXPECT_EQ(a.average[statistic("uploads")], 0.0f);
  EXPECT_EQ(a.text[statistic("sex")], "Male");
}

TEST(Averages, UserCountFromTheFirstRecordRead) {
  struct Row {
    const char* include_sysop;
    float user_count;
  };
  const Row rows[] = {{"y", 4}, {"Y", 4}, {"n", 3}, {"yes", 3}, {"", 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.include_sysop);
    Totals t;
    t.next_record = 6;
    t.sum[statistic("logons")] = 12;
    EXPECT_EQ(compute_averages(t, first_user_record(row.include_sysop)).user_count, row.user_count);
  }
}

TEST(Averages, QuotientRoundedBeforeItIsNarrowed) {
  // 10270513 / 20001 is 513.499975..., which a 32-bit float would hold as 513.5 and so round to
  // 514; rounded from the extended quotient it is 513.
  Totals t = totals_of(20001);
  t.sum[statistic("minutes_online")] = 10270513;
  t.sum[statistic("logons")] = 1;
  EXPECT_EQ(compute_averages(t, 3).average[statistic("minutes_online")], 513);
}

TEST(Averages, WhatStopsTheRun) {
  struct Row {
    const char* what;
    float users;
    std::size_t sum;  // the statistic whose sum is set
    float value;
    int error;
  };
  const Row rows[] = {
      {"no user counted", 0, statistic("logons"), 0, error::overflow},
      {"32767.4 minutes", 5, statistic("minutes_online"), 163837, 0},
      {"32767.5 minutes", 2, statistic("minutes_online"), 65535, error::overflow},
      {"40000 kilobytes up", 1, statistic("upload_kb"), 40000, error::overflow},
      {"-32768.5 kilobytes down", 2, statistic("download_kb"), -65537, 0},
      {"-32769 logons", 1, statistic("logons"), -32769, error::overflow},
      {"huge fraction is no failure", 1, statistic("posts"), 3e9f, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Totals t = totals_of(row.users);
    t.sum[row.sum] = row.value;
    EXPECT_EQ(error_of([&] { compute_averages(t, 3); }), row.error);
  }
}

TEST(MajoritySex, OnlyAStrictMajorityOfMen) {
  EXPECT_EQ(majority_sex(1, 1), "Female");
  EXPECT_EQ(majority_sex(0, 0), "Female");
  EXPECT_EQ(majority_sex(2, 1), "Male");
  EXPECT_EQ(majority_sex(0, 1), "Female");
}

TEST(ThreeCharacterText, CutNotRounded) {
  struct Row {
    float value;
    const char* text;
  };
  const Row rows[] = {
      {3, "3"},         {0, "0"},          {2.5f, "2.5"},  {7.0f / 3, "2.3"}, {12.75f, "12."},
      {0.5f, ".5"},     {0.125f, ".12"},   {1234, "123"},  {-1.5f, "-1."},    {123.4f, "123"},
      {1234.5f, "123"}, {2.0f / 3, ".66"}, {-0.5f, "-.5"}, {1e7f, "1E+"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(three_character_text(row.value), row.text);
  }
}

TEST(TitleColumn, HalfTheNameLengthRoundedToEven) {
  struct Row {
    int length;
    int column;
  };
  const Row rows[] = {{0, 21},  {1, 21}, {2, 20}, {3, 19}, {4, 19}, {5, 19}, {7, 17},  {15, 13},
                      {20, 11}, {36, 3}, {38, 2}, {39, 1}, {41, 1}, {42, 0}, {43, -1}, {100, -29}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    EXPECT_EQ(title_column(std::string(static_cast<std::size_t>(row.length), 'x')), row.column);
  }
}

TEST(BackgroundText, TextFormWithoutItsBlank) {
  EXPECT_EQ(background_text(16), "16");
  EXPECT_EQ(background_text(23), "23");
  EXPECT_EQ(background_text(18.5f), "18.5");
  EXPECT_EQ(background_text(15), "15");
  EXPECT_EQ(background_text(24), "24");
}

TEST(LayoutValues, EachTextFromItsAverage) {
  Totals t;
  t.next_record = 3;  // one user from record 2
  t.sum[statistic("uploads")] = 1;
  t.sum[statistic("downloads")] = 22;
  t.sum[statistic("email_sent")] = 0.25f;
  t.sum[statistic("feedback_sent")] = 4444;
  t.sum[statistic("posts")] = -5;
  const Averages a = compute_averages(t, 2);
  EXPECT_EQ(bulletin_layout("Night Owl BBS", 16).title_column, 15);
  EXPECT_EQ(bulletin_layout("Night Owl BBS", 16).background_text, "16");
  EXPECT_EQ(a.text[statistic("uploads")], "1");
  EXPECT_EQ(a.text[statistic("downloads")], "22");
  EXPECT_EQ(a.text[statistic("email_sent")], ".25");
  EXPECT_EQ(a.text[statistic("feedback_sent")], "444");
  EXPECT_EQ(a.text[statistic("posts")], "-5");
}

}  // namespace
}  // namespace tally
