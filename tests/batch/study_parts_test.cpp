// The pieces a parameter study is made of: the CSV reader, the steps of --vary, the file
// names of a set, the progress line, and a study run in this process on several threads.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/parameter_table.h"
#include "batch/parameter_vary.h"
#include "batch/study_progress.h"
#include "batch/study_runner.h"
#include "batch/usage_error.h"
#include "measure/csv_text.h"
#include "measure/number_text.h"

namespace solar {
namespace {

using Fields = std::vector<std::string>;

// One table row: the expected records and the lines they start on. Only the last record's problem
// is compared, because the loop overwrites it. Fields of a record that has a problem are not
// compared, which is why those rows give empty field lists.
struct ReadCase {
  const char* why;
  std::string text;
  std::vector<Fields> records;
  std::vector<std::size_t> lines;
  std::string problem;  ///< of the last record
};

TEST(CsvReader, ReadsRecordsWithQuotesCommentsAndLineEnds) {
  const ReadCase cases[] = {
      {"plain fields, LF and CR LF", "a,b\r\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}, ""},
      {"the last line without a line end", "a,b\nc", {{"a", "b"}, {"c"}}, {1, 2}, ""},
      {"blank lines and comments are skipped, also after blanks",
       "\n# one\n  # two\n \t\na\n",
       {{"a"}},
       {5},
       ""},
      {"a quoted comma, a doubled quote, a quoted # in front",
       "\"x,y\",\"say \"\"hi\"\"\",\"#1\"\n",
       {{"x,y", "say \"hi\"", "#1"}},
       {1},
       ""},
      {"a line break inside quotes: the record starts on its first line",
       "\"two\nlines\",b\nc\n",
       {{"two\nlines", "b"}, {"c"}},
       {1, 3},
       ""},
      {"empty fields", ",,\n", {{"", "", ""}}, {1}, ""},
      {"blanks are kept in unquoted fields", " a , b\n", {{" a ", " b"}}, {1}, ""},
      {"a UTF-8 byte order mark in front", "\xEF\xBB\xBFS,Jo\n", {{"S", "Jo"}}, {1}, ""},
      {"a quote left open",
       "a\n\"b,c\nd\n",
       {{"a"}, {}},
       {1, 2},
       "line 2, column 1: a quote is left open"},
      {"text after a closing quote",
       "a,\"b\"c\n",
       {{}},
       {1},
       "line 1, column 2: text after the closing quote"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::istringstream in(c.text);
    CsvReader reader(in);
    CsvRecord record;
    std::size_t n = 0;
    std::string problem;
    // ASSERT_LT stops the case before c.lines[n] or c.records[n] is read past its end if the
    // reader returns more records than the table lists.
    while (reader.Next(record)) {
      ASSERT_LT(n, c.records.size());
      EXPECT_EQ(record.line, c.lines[n]);
      // Only the latest problem is kept, so a clean record after a faulty one would leave the
      // comparison empty.
      problem = record.problem;
      if (problem.empty()) {
        EXPECT_EQ(record.fields, c.records[n]);
      }
      ++n;
    }
    // Catches a reader that stops early, which the loop alone would not notice.
    EXPECT_EQ(n, c.records.size());
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(CsvReader, ARecordBeyondItsLimitIsAProblemNotAHang) {
  // The input is "a", then one line of kLongestRecord + 10 x's, then "b". The third Next must
  // still return "b", so the reader has to get past the long line and carry on reading.
  std::istringstream in("a\n" + std::string(CsvReader::kLongestRecord + 10, 'x') + "\nb\n");
  CsvReader reader(in);
  CsvRecord record;
  ASSERT_TRUE(reader.Next(record));
  ASSERT_TRUE(reader.Next(record));
  // The fixed number in the message ties kLongestRecord to 1048576.
  EXPECT_EQ(record.problem, "line 2: a record longer than 1048576 bytes");
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(record.fields, Fields{"b"});
}

// The expected line shows the quoting rule. A field with a comma, a quote, a leading '#' or a line
// break is quoted, and its quotes are doubled. Plain, empty and non-ASCII fields are written bare.
TEST(CsvField, ReadsBackAsWritten) {
  const Fields fields = {"plain", "a,b", "say \"hi\"", "#not a comment", "two\nlines", "", "Ω"};
  std::string line;
  for (const std::string& f : fields) {
    if (!line.empty()) line += ',';
    AppendCsvField(line, f);
  }
  EXPECT_EQ(line, "plain,\"a,b\",\"say \"\"hi\"\"\",\"#not a comment\",\"two\nlines\",,Ω");
  // The line break inside "two\nlines" sits within quotes, so the text reads back as one record of
  // seven fields.
  std::istringstream in(line + "\n");
  CsvReader reader(in);
  CsvRecord record;
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(record.fields, fields);
}

TEST(ParameterSteps, EndsAreExactAndStepsEven) {
  // Five values from 0 to 1 give four equal steps of (1 − 0) / 4 = 0.25.
  const ParameterSteps linear = ParseParameterSteps("Rs=0:1:5");
  EXPECT_EQ(linear.parameter->name, "Rs");
  const double expected[] = {0, 0.25, 0.5, 0.75, 1};  // exact in binary
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(linear.Value(i), expected[i]);

  // Five values from 1e-13 to 1e-9 on a log scale span four decades, so each step multiplies by
  // 10. Both ends must come out exact; the middle values only near.
  const ParameterSteps log = ParseParameterSteps("Jo=1e-13:1e-9:5:log");
  EXPECT_EQ(log.Value(0), 1e-13);
  EXPECT_EQ(log.Value(4), 1e-9);
  for (std::size_t i = 1; i < 4; ++i) {
    // Tolerance: powl's error of a few units in the last place of the extended format.
    const double decade = std::pow(10.0, -13.0 + static_cast<double>(i));
    EXPECT_NEAR(log.Value(i), decade, decade * 1e-15) << i;
  }
  // One value is FROM, whatever TO says; negative ranges step downwards.
  EXPECT_EQ(ParseParameterSteps("Rsh=400:9:1").Value(0), 400);
  // Three log-spaced values from −2 to −8 have a ratio of √(−8 / −2) = 2, so the middle value is
  // −4.
  EXPECT_EQ(ParseParameterSteps("S=-2:-8:3:log").Value(1), -4);
}

TEST(ParameterVary, TheFirstVaryChangesSlowest) {
  RunInputs base;
  base.cell = {0.5, 1e-12, 0.01, 10, 50000};
  // Rs takes 2 values and S takes 3, giving 6 sets. Jph is not varied and keeps its base value of
  // 0.01.
  ParameterVary vary(base, {ParseParameterSteps("Rs=1:2:2"), ParseParameterSteps("S=3:5:3")});
  EXPECT_EQ(vary.Count(), 6u);
  std::vector<std::pair<double, double>> seen;
  StudySet set;
  while (vary.Next(set)) {
    // set.index counts from 0 in the order Next hands sets over.
    EXPECT_EQ(set.index, seen.size());
    ASSERT_TRUE(set.values);
    EXPECT_EQ(set.values->cell.Jph, 0.01);
    seen.emplace_back(set.values->cell.Rs, set.values->cell.S);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<double, double>>{
                      {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}}));
  EXPECT_EQ(vary.Fraction(), 1.0);
}

TEST(ParameterVary, AStudyBeyondTwoToThe53SetsIsRefused) {
  std::vector<ParameterSteps> steps;
  // Each vary has 2^32 values, so the study would have 2^64 sets.
  for (const char* text : {"S=1:2:4294967296", "Jo=1:2:4294967296"}) {
    steps.push_back(ParseParameterSteps(text));
  }
  try {
    // The temporary object is built only for the check in its constructor. ADD_FAILURE runs only
    // if construction returns normally.
    ParameterVary(RunInputs{}, steps);
    ADD_FAILURE() << "no error";
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "--vary: more than 2^53 sets");
  }
}

TEST(ParseReal, TakesTheSeparatorItIsGivenWithoutTouchingTheSharedOne) {
  // The shared separator is ',' while thread a passes '.' explicitly and thread b relies on the
  // shared one. A thousand reads each give the two threads room to interleave.
  SetDecimalSeparator(',');
  // Threads reading with "." beside one reading with the shared ","; none disturbs another.
  std::vector<double> point(1000), comma(1000);
  std::thread a([&] {
    for (std::size_t i = 0; i < point.size(); ++i) point[i] = ParseReal("0.125", '.');
  });
  std::thread b([&] {
    for (std::size_t i = 0; i < comma.size(); ++i) comma[i] = ParseReal("0,375");
  });
  a.join();
  b.join();
  EXPECT_EQ(DecimalSeparator(), ',');
  // Put back before the ASSERTs, because a failing ASSERT returns at once and would leave ',' in
  // place for later tests.
  SetDecimalSeparator('.');
  for (std::size_t i = 0; i < point.size(); ++i) {
    ASSERT_EQ(point[i], 0.125);
    ASSERT_EQ(comma[i], 0.375);
  }
  // When '.' is given, a comma in the text is refused with an exception.
  EXPECT_THROW((void)ParseReal("0,125", '.'), std::exception);
}

TEST(SetFileName, NothingOfTheNameLeadsOutOfTheDirectory) {
  struct Case {
    std::size_t index;
    const char* name;
    const char* file;
  };
  // The file number is index + 1, padded to six digits; 1000000 simply grows wider. With no name,
  // the dash is left out. Space, '/' and '\' become '_' and dots stay, so the name stays one path
  // component. Each UTF-8 byte of a non-ASCII name becomes one '_': two characters of three bytes
  // each give six.
  const Case cases[] = {
      {0, "cell-7_b.2", "dir/000001-cell-7_b.2.txt"},
      {41, "", "dir/000042.txt"},
      {2, "../../etc/passwd", "dir/000003-.._.._etc_passwd.txt"},
      {999999, "a b/c\\d", "dir/1000000-a_b_c_d.txt"},
      {4, "セル", "dir/000005-______.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetFileName("dir", c.index, c.name, ".txt"), c.file) << c.name;
  }
  // A trailing slash on the directory is not doubled, and the name is cut to 64 characters.
  EXPECT_EQ(SetFileName("dir/", 0, std::string(100, 'x'), ".csv"),
            "dir/000001-" + std::string(64, 'x') + ".csv");
}

TEST(StudyProgress, TellsSetsFailuresRateAndTimeLeft) {
  struct Case {
    std::size_t done, failed;
    std::optional<double> fraction;
    double seconds;
    const char* text;
  };
  // Rate is done / seconds, and time left is seconds × (1 − fraction) / fraction. For example,
  // 9000 sets in 30 s is 300 sets/s, and 30 × 0.9 / 0.1 = 270 s, shown as 4m30s. In the last row,
  // 9990 s shows as 2h46m with the seconds dropped. With no elapsed time there is no rate, and
  // with no fraction there is no time left.
  const Case cases[] = {
      {0, 0, 0.0, 0, "0 sets done, 0 failed"},
      {500, 3, 0.25, 2, "500 sets done, 3 failed, 250 sets/s, 6s left"},
      {9000, 0, 0.1, 30, "9000 sets done, 0 failed, 300 sets/s, 4m30s left"},
      {100, 1, std::nullopt, 4, "100 sets done, 1 failed, 25 sets/s"},
      {10, 0, 0.001, 10, "10 sets done, 0 failed, 1 sets/s, 2h46m left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StudyProgress::Text(c.done, c.failed, c.fraction, c.seconds), c.text);
  }
}

/// A study of a table in this process: its output for the given number of threads.
std::string StudyOfTable(const std::string& table, unsigned jobs, RecordFormat format) {
  // The study writes into memory, so the tests can compare whole output texts.
  std::istringstream in(table);
  ParameterTable source(in);
  StudyOptions options;
  options.jobs = jobs;
  options.format = format;
  options.layout.study = true;
  options.layout.carriedNames = source.CarriedNames();
  std::ostringstream out;
  RunStudy(source, options, out);
  return out.str();
}

TEST(RunStudy, ReadsTableNumbersWithAPointWhateverTheSharedSeparator) {
  // Both rows hold the same cell, once with 50000 and once with 5E4.
  const std::string table = "S,Jo,Jph,Rs,Rsh\n0.5,1E-12,0.01,10,50000\n0.5,1E-12,0.01,10,5E4\n";
  SetDecimalSeparator(',');
  const std::string json = StudyOfTable(table, 2, RecordFormat::Json);
  // Put back right after the run, before any check can fail and leave ',' set.
  SetDecimalSeparator('.');
  // The numbers have ".", the result texts the window's separator.
  EXPECT_NE(json.find(R"("Voc":{"value":0.892776322492829,"text":"0,892776322492829")"),
            std::string::npos)
      << json;
  // No row reports an error, so both spellings of Rsh were read.
  EXPECT_EQ(json.find("error\":\""), std::string::npos) << json;
}

TEST(RunStudy, RowsAreTheSameOnOneThreadAndOnMany) {
  std::string table = "name,S,Jo,Jph,Rs,Rsh\n";
  // Row i has Rs = i. Rows where i is a multiple of 3 (8 of the 24) get Rsh = −300 and fail; the
  // others get Rsh = 400 + 1000·i.
  for (int i = 0; i < 24; ++i) {
    // Every third set fails; the others take different times.
    table += "c" + std::to_string(i) + ",0.5,1E-12,0.01," + std::to_string(i) + "," +
             (i % 3 == 0 ? "-300" : std::to_string(400 + 1000 * i)) + "\n";
  }
  const std::string one = StudyOfTable(table, 1, RecordFormat::Csv);
  // A header plus 24 rows, failed rows included.
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 25);
  // The same text on 3 and 8 threads means rows come out in table order, whatever order they
  // finish in.
  EXPECT_EQ(StudyOfTable(table, 3, RecordFormat::Csv), one);
  EXPECT_EQ(StudyOfTable(table, 8, RecordFormat::Csv), one);
}

}  // namespace
}  // namespace solar
