/*
 * Checks that WriteScoreReport turns save data into the report, both in the caller's string and in
 * a file of fixed name in the current folder. Each test therefore enters a ScratchDir through
 * CurrentDir before the call.
 */
#include <gtest/gtest.h>

#include "Support.h"
#include "records/LineList.h"
#include "records/ScoreReport.h"

namespace {

using namespace records;

using namespace records_test;

// "スコア.txt" as the file system spells it.
const char kReportName[] = "\xe3\x82\xb9\xe3\x82\xb3\xe3\x82\xa2.txt";

struct ReportCase {
    const char* name;
    // Lines are parted by CR LF, and a final break opens one more, empty line: "3\r\n15\r\n1\r\n"
    // counts as four.
    std::string saveData;
    // The first line gives way to the version, the second is the old second as the score, and the
    // third is the old first as the play count: 12 and 150 become 150IQ, then 12. The fourth is
    // fixed text, and later lines stay.
    std::string report;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ScoreReport : public testing::TestWithParam<ReportCase> {};

TEST_P(ScoreReport, FromSaveData) {
    const ReportCase& c = GetParam();
    ScratchDir folder;
    CurrentDir inside(folder.path());
    std::string text = c.saveData;
    WriteScoreReport(text);
    EXPECT_EQ(text, c.report);
    EXPECT_EQ(ReadFile(kReportName), c.report);
    EXPECT_EQ(Entries("."), std::vector<std::string>{kReportName});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScoreReport,
    testing::Values(
        // The bytes of the four report lines, pinned once.
        ReportCase{"FourLines", "3\r\n15\r\n1\r\n",
                   "\x82\xca\x82\xe0\x82\xe8\x82\xf1 ver 1.3\r\n"
                   "\x83\x6e\x83\x43\x83\x58\x83\x52\x83\x41\x81\x46"
                   "15IQ\r\n"
                   "\x83\x76\x83\x8c\x83\x43\x89\xf1\x90\x94\x81\x46"
                   "3\x89\xf1\r\n"
                   "[\x82\xa9\x82\xb5\x82\xb1\x81\x49]"},
        ReportCase{"OneLine", "3", "ぬもりん ver 1.3"},
        ReportCase{"TwoLines", "3\r\n15", "ぬもりん ver 1.3\r\nハイスコア：15IQ"},
        ReportCase{"ThreeLines", "12\r\n150\r\n", "ぬもりん ver 1.3\r\nハイスコア：150IQ\r\nプレイ回数：12回"},
        ReportCase{"FiveLines", "3\r\n15\r\n1\r\n2\r\n",
                   "ぬもりん ver 1.3\r\nハイスコア：15IQ\r\nプレイ回数：3回\r\n[かしこ！]\r\n"},
        ReportCase{"MoreLinesStay", "3\r\n15\r\n1\r\n2\r\n7\r\n8",
                   "ぬもりん ver 1.3\r\nハイスコア：15IQ\r\nプレイ回数：3回\r\n[かしこ！]\r\n7\r\n8"}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

TEST(WriteScoreReportFile, ReplacesAnOlderReport) {
    ScratchDir folder;
    CurrentDir inside(folder.path());
    // Longer than the new report, so any remainder of the old one would show.
    WriteFile(kReportName, std::string(500, '#'));
    std::string text = "1\r\n2";
    WriteScoreReport(text);
    EXPECT_EQ(ReadFile(kReportName), "ぬもりん ver 1.3\r\nハイスコア：2IQ");
}

}  // namespace
