/*
 * Drives the store's record of reading and reads back both the section rows and the dates of the
 * whole document. Opening, focus reports, marks by hand and clearing all act on one saved
 * document, so the steps within a test build on one another and their order matters. Reports carry
 * the full list of sections, because the document gains its read date when all of those are read.
 * The last tests cover unknown documents and a write that fails halfway.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library/LibraryStore.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::read_tracking_test {
namespace {

using Value = SQLiteDatabase::Value;
using test::para;
using test::TempFolder;

constexpr Date t0 = 794318400;  // 2026-03-04 12:00 UTC
constexpr Date minute = 60;
// The two sections adjoin without sharing a token: 100 is outside the first and opens the second.
// Together they cover 250 tokens.
const IndexSpan first{0, 100}, second{100, 250};
const std::vector<IndexSpan> sections{first, second};

struct ReadTrackingTest : ::testing::Test {
    TempFolder folder;
    // Declared after the folder that holds its file, so the store is destroyed before the folder
    // is. Its clock is fixed at t0.
    LibraryStore store{folder.path() / "library.sqlite", [] { return t0; }};
    Document document = test::documentOf("Tides", {para("b1", "The moon pulls the sea.")});

    // The document must be saved first, since progress for an id the store does not know is
    // dropped.
    void SetUp() override { store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt)); }

    // Fetches the summary anew on each call, so expectations see what was stored. It needs a saved
    // document, as the result is used without a check.
    DocumentRead read() { return store.summary(document.id)->read; }
    void report(IndexSpan section, double seconds, double estimated, bool passed, Date at) {
        store.record(document.id, ReadProgress{section, seconds, estimated, passed, at}, sections);
    }
};

TEST_F(ReadTrackingTest, OpeningKeepsTheFirstDateAndMovesTheLast) {
    store.noteOpened(document.id, t0 + 1);
    store.noteOpened(document.id, t0 + 2);
    EXPECT_EQ(read().openedAt, t0 + 1);
    EXPECT_EQ(read().lastAt, t0 + 2);
    // The import date comes from the document's creation date, not from an opening.
    EXPECT_EQ(read().importedAt, document.createdAt);
    EXPECT_EQ(read().state(), ReadState::opened);
}

TEST_F(ReadTrackingTest, ReportsMakeSectionsReadSkimmedAndTheDocumentRead) {
    // 10 s of an estimated 60: opened, nothing more.
    report(first, 10, 60, false, t0);
    // After the range come the opening date, seconds of focus, the estimate, the passed date, the
    // read date and the mark made by hand. Ten seconds is short of the 30 needed.
    EXPECT_EQ(store.sectionReads(document.id), (std::vector<SectionRead>{{first, t0, 10, 60, {}, {}, false}}));
    // A report opens the document by itself; noteOpened was not called here.
    EXPECT_EQ(read().openedAt, t0);
    EXPECT_EQ(read().lastAt, t0);
    EXPECT_EQ(read().skimmedAt, std::nullopt);

    // 20 s more with a new estimate: the first estimate stays, and 30 ≥ 0.5 × 60 reads it.
    report(first, 20, 90, false, t0 + minute);
    EXPECT_EQ(store.sectionReads(document.id), (std::vector<SectionRead>{{first, t0, 30, 60, {}, t0 + minute, false}}));
    // One read section is enough to date the document as skimmed, although it was never passed.
    EXPECT_EQ(read().skimmedAt, t0 + minute);
    EXPECT_EQ(read().readAt, std::nullopt);  // the second section is not read yet
    EXPECT_EQ(read().state(), ReadState::skimmed);

    // Passed without enough focus: dated passed; later focus adds the read date and keeps it.
    report(second, 5, 100, true, t0 + 2 * minute);
    // Focus adds up to 5 + 60 = 65, past half of the stored estimate of 100. The 0 sent here does
    // not replace that estimate.
    report(second, 60, 0, false, t0 + 3 * minute);
    const auto reads = store.sectionReads(document.id);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1], (SectionRead{second, t0 + 2 * minute, 65, 100, t0 + 2 * minute, t0 + 3 * minute, false}));
    EXPECT_EQ(read().readAt, t0 + 3 * minute);
    // The first skimmed date stays when later sections are passed or read.
    EXPECT_EQ(read().skimmedAt, t0 + minute);
    EXPECT_EQ(read().lastAt, t0 + 3 * minute);

    // What the reader sees, at a pinned clock, in two locales and two time zones.
    const Date later = t0 + 30 * 86400;
    // The read date, 12:03 UTC, is 04:03 in Los Angeles and 21:03 in Tokyo, March 4 in both, so
    // these lines differ by locale alone.
    const Calendar us{"en_US", "America/Los_Angeles"}, gb{"en_GB", "Asia/Tokyo"};
    EXPECT_EQ(read().readLine("40%", later, us), "Mar 4");
    EXPECT_EQ(read().readLine("40%", later, gb), "4 Mar");
    EXPECT_EQ(ReadRule::state({0, 250}, reads), (std::optional(std::pair{ReadState(ReadState::read), t0 + 3 * minute})));
    // The read section covers 100 of 250 tokens, less than half, so the range is skimmed and takes
    // the passed date of the second section.
    const auto skimmed = ReadRule::state({0, 250}, {reads[0], SectionRead{second, t0, 0, 100, t0 + 2 * minute, {}, false}});
    ASSERT_TRUE(skimmed);
    EXPECT_EQ(skimmed->first.line(skimmed->second, later, us), "Skimmed Mar 4");
    EXPECT_EQ(skimmed->first.line(skimmed->second, later + 365 * 86400, gb), "Skimmed 4 Mar 2026");

    // The document's skimmed line, before anything is read: the time of day decides the date.
    store.clearRead(document.id);
    // It is 15:59 on March 4 in Los Angeles and already 08:59 on March 5 in Tokyo. One second of
    // 600 keeps the section from being read.
    report(first, 1, 600, true, t0 + 12 * 3600 - minute);  // 23:59 UTC
    EXPECT_EQ(read().readLine("3 of 7", later, us), "Skimmed Mar 4");
    EXPECT_EQ(read().readLine("3 of 7", later, gb), "Skimmed 5 Mar");
}

TEST_F(ReadTrackingTest, ReadingInTheSameReportIsNotAlsoPassed) {
    // 50 seconds is over half of 60, so the read date is set and the passed date stays empty,
    // although the report says the section was passed.
    report(first, 50, 60, true, t0);
    EXPECT_EQ(store.sectionReads(document.id), (std::vector<SectionRead>{{first, t0, 50, 60, {}, t0, false}}));
    // An estimate of 0 is reached by any focus; a later positive estimate is then kept.
    report(second, 1, 0, false, t0 + 1);
    // The read date is not taken back: 2 seconds of 80 would fall short, yet the section stays
    // read from t0 + 1.
    report(second, 1, 80, false, t0 + 2);
    EXPECT_EQ(store.sectionReads(document.id)[1], (SectionRead{second, t0 + 1, 2, 80, {}, t0 + 1, false}));
    EXPECT_EQ(read().readAt, t0 + 1);
}

TEST_F(ReadTrackingTest, ReportsWithoutSectionsNeverReadTheDocumentAndRangesAreExact) {
    // The section itself is read, but without a list of sections the store cannot tell that the
    // whole document is.
    store.record(document.id, ReadProgress{first, 100, 10, false, t0}, {});
    // One token longer than the first range, and so a row of its own; ranges are neither merged
    // nor matched by overlap.
    store.record(document.id, ReadProgress{{0, 101}, 1, 10, false, t0}, {});
    EXPECT_EQ(store.sectionReads(document.id).size(), 2u);
    EXPECT_EQ(read().readAt, std::nullopt);
    EXPECT_EQ(read().skimmedAt, t0);
}

TEST_F(ReadTrackingTest, NonFiniteOrNegativeSecondsAreIgnored) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    report(first, 10, 100, false, t0);
    // An infinite focus added to the total would make the section read for good, and a NaN would
    // spoil later sums, so neither number of such a report may reach the row.
    for (double bad : {nan, -5.0, inf, -inf}) report(first, bad, bad, false, t0 + 1);
    EXPECT_EQ(store.sectionReads(document.id), (std::vector<SectionRead>{{first, t0, 10, 100, {}, {}, false}}));
    // A bad estimate on the first report is no estimate; the section stays countable.
    report(second, nan, nan, false, t0 + 2);
    EXPECT_EQ(store.sectionReads(document.id)[1], (SectionRead{second, t0 + 2, 0, 0, {}, {}, false}));
    report(second, 40, 80, false, t0 + 3);
    EXPECT_EQ(store.sectionReads(document.id)[1], (SectionRead{second, t0 + 2, 40, 80, {}, t0 + 3, false}));
    // The good half of a report still counts: the estimate of -1 is ignored, while 10 + 40 = 50
    // seconds reaches half of the stored 100.
    report(first, 40, -1, false, t0 + 4);
    EXPECT_EQ(store.sectionReads(document.id)[0].readAt, t0 + 4);
    EXPECT_EQ(read().readAt, t0 + 4);
}

TEST_F(ReadTrackingTest, MarkingByHand) {
    report(first, 40, 60, false, t0);  // read at t0
    // The section was read already, so the mark sets the flag and keeps the earlier read date t0.
    store.markRead(document.id, first, sections, t0 + 5);
    EXPECT_EQ(store.sectionReads(document.id), (std::vector<SectionRead>{{first, t0, 40, 60, {}, t0, true}}));
    EXPECT_EQ(read().readAt, std::nullopt);

    // With no section named, the whole list is marked. The second section had no row and gets one
    // with zero focus, opened and read at the time of the mark; the first is left as it was.
    store.markRead(document.id, std::nullopt, sections, t0 + 9);
    EXPECT_EQ(store.sectionReads(document.id),
              (std::vector<SectionRead>{{first, t0, 40, 60, {}, t0, true}, {second, t0 + 9, 0, 0, {}, t0 + 9, true}}));
    EXPECT_EQ(read().readAt, t0 + 9);
    EXPECT_EQ(read().state(), ReadState::read);

    // The whole document with no sections: read, and no section row.
    Document other = test::documentOf("Other", {para("b1", "Neaps.")});
    store.save(LibraryEntry(other, 0, std::nullopt, std::nullopt));
    store.markRead(other.id, std::nullopt, {}, t0 + 20);
    EXPECT_TRUE(store.sectionReads(other.id).empty());
    EXPECT_EQ(store.summary(other.id)->read.readAt, t0 + 20);
}

TEST_F(ReadTrackingTest, ClearingFallsBackToTheImportAndUnknownDocumentsChangeNothing) {
    report(first, 40, 60, true, t0);
    store.markRead(document.id, std::nullopt, sections, t0 + 1);
    // Removes the section rows and the document's reading dates, while the import date remains for
    // the state to fall back to.
    store.clearRead(document.id);
    EXPECT_TRUE(store.sectionReads(document.id).empty());
    const DocumentRead cleared = read();
    EXPECT_EQ(cleared.state(), ReadState::imported);
    EXPECT_EQ(cleared.openedAt, std::nullopt);
    EXPECT_EQ(cleared.lastAt, std::nullopt);

    const UUID unknown = UUID::random();
    store.noteOpened(unknown, t0);
    store.record(unknown, ReadProgress{first, 40, 60, true, t0}, sections);
    store.markRead(unknown, std::nullopt, sections, t0);
    store.clearRead(unknown);
    EXPECT_TRUE(store.sectionReads(unknown).empty());
    // Just the fixture's document has a row; the four calls above neither threw nor added one for
    // the unknown id.
    EXPECT_EQ(store.withDatabase([](LibraryDatabase& database) {
        return database.connection().integerValue("SELECT count(*) FROM read_documents");
    }),
              1);
}

TEST_F(ReadTrackingTest, AFailedReportLeavesNoHalf) {
    report(first, 10, 60, false, t0);
    // A temporary trigger belongs to the connection that made it, so it has to be created through
    // the store's own. The first report comes before it, to leave a row to compare with.
    store.withDatabase([](LibraryDatabase& database) {
        database.connection().execute(
            "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON read_documents BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    // This report would bring the section to 60 seconds and make it read. When the update of the
    // document is refused, the change to the section must be undone too.
    EXPECT_THROW(report(first, 50, 60, true, t0 + 1), LibraryStoreError);
    EXPECT_EQ(store.sectionReads(document.id), (std::vector<SectionRead>{{first, t0, 10, 60, {}, {}, false}}));
}

}  // namespace
}  // namespace nivlet::read_tracking_test
