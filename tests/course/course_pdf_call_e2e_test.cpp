// The PDFs and the instructor call of owned courses against the real embedded server.
#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "async/BlockingWait.h"
#include "callbooking/CourseCallBookingViewModel.h"
#include "formats/JalaliFormat.h"
#include "pdf/CoursePdfSectionViewModel.h"
#include "pdf/CoursePdfViewerViewModel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>

using namespace lms;

namespace {

// These view models are built straight from the container, so a signed-in client is all the set-up
// they need.
class CoursePdfCallTest : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        signIn();
    }
};

// Builds a PDF in memory, so the key test knows its page count and does not depend on a seeded
// document.
QByteArray threePages()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 1; page <= 3; ++page) {
        // The writer starts out on its first page, so a break is needed before pages 2 and 3
        // alone; one before page 1 would give four pages.
        if (page > 1) {
            writer.newPage();
        }
        painter.drawText(100, 100, QStringLiteral("page %1").arg(page));
    }
    // Ending the painter completes the PDF. Returning the bytes before this would hand over an
    // unfinished document.
    painter.end();
    return bytes;
}

} // namespace

TEST_F(CoursePdfCallTest, ListsOpensFromMemoryAndDownloads)
{
    CoursePdfSectionViewModel section(*container, 1, true);
    ASSERT_TRUE(test::waitUntil([&] { return !section.loading(); }));
    ASSERT_TRUE(section.errorText().isEmpty()) << section.errorText().toStdString();
    // The checks below depend on this order: the view-only document first, the downloadable one
    // second.
    ASSERT_EQ(section.documentList().size(), 2);
    const CoursePdfDoc viewOnly = section.documentList().at(0);
    const CoursePdfDoc open = section.documentList().at(1);
    EXPECT_TRUE(viewOnly.isProtected);
    EXPECT_FALSE(open.isProtected);
    EXPECT_EQ(section.documents().at(0).toMap().value(QStringLiteral("subtitle")).toString(),
              QStringLiteral("فقط مشاهده در اپ · بدون دانلود"));

    QSignalSpy viewer(&section, &CoursePdfSectionViewModel::openViewerRequested);
    section.open(viewOnly.id);
    ASSERT_EQ(viewer.count(), 1);
    const auto inputs = viewer.at(0).at(0).value<PdfViewerInputs>();
    EXPECT_TRUE(inputs.viewOnly);
    EXPECT_EQ(inputs.courseId, 1);
    EXPECT_EQ(inputs.documentId, viewOnly.id);
    EXPECT_EQ(inputs.title, viewOnly.title);

    // The view-only document is read from memory; nothing lands in Downloads.
    CoursePdfViewerViewModel reader(*container, 1, viewOnly.id, viewOnly.title, true);
    EXPECT_TRUE(reader.loading());
    // The page count is unknown until the document is loaded, so a dash stands in its place.
    EXPECT_EQ(reader.pageIndicator(), QStringLiteral("1 / —"));
    blockingWait(reader.prepareTask());
    EXPECT_FALSE(reader.loading());
    ASSERT_TRUE(reader.errorText().isEmpty()) << reader.errorText().toStdString();
    EXPECT_GE(reader.pageCount(), 1);
    EXPECT_TRUE(reader.pageSize(1).width() > 0);
    EXPECT_EQ(reader.sourceName(), QStringLiteral("course_1_pdf_%1").arg(viewOnly.id));
    // Rendering counts pages from 0, while `pageSize` above counts them from 1; both calls mean
    // the first page.
    const QImage page = reader.document()->render(0, QSize(200, 280));
    EXPECT_FALSE(page.isNull());
    const QDir downloads(CoursePdfSectionViewModel::downloadFolder());
    // This has to run before the download below, which puts a file into the same folder. A folder
    // that does not exist yet is just as good as an empty one.
    EXPECT_TRUE(!downloads.exists() || downloads.entryList(QDir::Files).isEmpty());

    const std::optional<QString> saved = blockingWait(section.downloadTask(open.id));
    ASSERT_TRUE(saved);
    // The file is named after the document's title, with underscores between the words and the PDF
    // extension at the end.
    EXPECT_EQ(*saved, downloads.filePath(QStringLiteral("تمرین_های_پایتون_قابل_دانلود_.pdf")));
    QFile file(*saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF begins with these five bytes, so an error page saved under the same name would be
    // noticed.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    // The view-only document gives no path, even when the download is asked for directly and not
    // through a button.
    EXPECT_FALSE(blockingWait(section.downloadTask(viewOnly.id)));
}

TEST_F(CoursePdfCallTest, ViewerKeysMoveAndZoomWithinTheDocument)
{
    // `prepareTask` is not run here, so the reader stays without a document until the test hands
    // it one.
    CoursePdfViewerViewModel reader(*container, 1, 2, QStringLiteral("PDF"), false);
    // Before a document: no key is used and the jump label has no range.
    EXPECT_FALSE(reader.handleKey(Qt::Key_Space, 0));
    EXPECT_EQ(reader.jumpLabel(), QStringLiteral("شماره صفحه"));

    // A document of three pages, held in memory.
    reader.showBytes(threePages());
    ASSERT_EQ(reader.pageCount(), 3);
    EXPECT_EQ(reader.jumpLabel(), QStringLiteral("شماره صفحه (1 تا 3)"));
    QSignalSpy moves(&reader, &CoursePdfViewerViewModel::moveToPageRequested);
    QSignalSpy jump(&reader, &CoursePdfViewerViewModel::jumpDialogRequested);

    struct Case {
        int key;
        int modifiers;
        bool handled;
        int page;
    };
    // The rows share one reader, so each starts from the page the row before left: 1, 2, 3, 3, 2,
    // 1, 2 and then no change. Left goes forward and Right goes back, as in a right-to-left book.
    // At either end the key still counts as used though the page stays. G needs Control to open
    // the jump dialog.
    const Case cases[] = {
        {Qt::Key_Up, 0, true, 1}, // first page: nothing to go back to
        {Qt::Key_Down, 0, true, 2},  {Qt::Key_Left, 0, true, 3},   {Qt::Key_Space, 0, true, 3}, // last page: stays
        {Qt::Key_Right, 0, true, 2}, {Qt::Key_PageUp, 0, true, 1}, {Qt::Key_PageDown, 0, true, 2},
        {Qt::Key_G, 0, false, 2},    {Qt::Key_A, 0, false, 2},     {Qt::Key_G, Qt::ControlModifier, true, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(reader.handleKey(c.key, c.modifiers), c.handled) << c.key;
        EXPECT_EQ(reader.currentPage(), c.page) << c.key;
    }
    EXPECT_EQ(jump.count(), 1);
    // The five are Down, Left, Right, PageUp and PageDown; Up on the first page and Space on the
    // last add none.
    EXPECT_EQ(moves.count(), 5) << "only real moves scroll the view";
    EXPECT_FALSE(reader.handleKey(Qt::Key_Down, 0, false)) << "key releases are passed on";

    const qreal start = reader.zoom();
    // The plus of the number pad comes with its own modifier, which must not stop the zoom. One
    // step in and two steps out then end below the starting zoom.
    EXPECT_TRUE(reader.handleKey(Qt::Key_Plus, Qt::KeypadModifier));
    EXPECT_GT(reader.zoom(), start);
    EXPECT_TRUE(reader.handleKey(Qt::Key_Minus, 0));
    EXPECT_TRUE(reader.handleKey(Qt::Key_Minus, 0));
    EXPECT_LT(reader.zoom(), start);
    // Forty steps go past either end of the range. The exact comparison holds because the zoom is
    // set to the limit itself when a step would cross it.
    for (int i = 0; i < 40; ++i) {
        reader.zoomIn();
    }
    EXPECT_EQ(reader.zoom(), CoursePdfViewerViewModel::kMaxZoom);
    for (int i = 0; i < 40; ++i) {
        reader.zoomOut();
    }
    EXPECT_EQ(reader.zoom(), CoursePdfViewerViewModel::kMinZoom);

    struct Jump {
        const char *typed;
        int page;
    };
    // The reader stands on page 2 here. "0" is raised to page 1, a Persian ۲ is read as 2, and "
    // 99 " loses its blanks and is lowered to page 3. "abc" and an empty text give no valid
    // number, so no jump is made and page 3 stays.
    const Jump jumps[] = {{"0", 1}, {"۲", 2}, {" 99 ", 3}, {"abc", 3}, {"", 3}};
    for (const Jump &j : jumps) {
        const QVariant number = CoursePdfViewerViewModel::readPageNumber(QString::fromUtf8(j.typed));
        if (number.isValid()) {
            reader.goToAbsolute(number.toInt());
        }
        EXPECT_EQ(reader.currentPage(), j.page) << j.typed;
    }
}

TEST_F(CoursePdfCallTest, ViewerShowsTheMessageWhenTheDocumentCannotBeHad)
{
    CoursePdfViewerViewModel reader(*container, 3, 1, QStringLiteral("PDF"), false);
    // The wait ends normally although the document cannot be had: the failure turns into the
    // page's message and is not thrown at the caller.
    blockingWait(reader.prepareTask());
    EXPECT_FALSE(reader.loading());
    EXPECT_FALSE(reader.errorText().isEmpty());
    EXPECT_FALSE(reader.ready());
}

TEST_F(CoursePdfCallTest, BooksTheInstructorCallFromAFreeSlot)
{
    // Course 1 was booked already: the card shows the time and no button.
    {
        CourseCallBookingViewModel booked(*container, 1);
        ASSERT_TRUE(test::waitUntil([&] { return !booked.loading(); }));
        EXPECT_TRUE(booked.booked());
        EXPECT_FALSE(booked.bookedLabel().isEmpty());
    }
    CourseCallBookingViewModel card(*container, 6);
    ASSERT_TRUE(test::waitUntil([&] { return !card.loading(); }));
    ASSERT_TRUE(card.errorText().isEmpty()) << card.errorText().toStdString();
    EXPECT_FALSE(card.booked());

    // The slots come grouped by day, as a list of day maps that each hold a `slots` list. The
    // check that follows guards the reads of the first entry.
    const QVariantList days = blockingWait(card.loadSlotsTask());
    ASSERT_FALSE(days.isEmpty());
    const QVariantMap firstDay = days.first().toMap();
    // The slot's `text` is the ISO time itself. The same string is sent as the booking and is
    // later turned into the label.
    const QString slot
        = firstDay.value(QStringLiteral("slots")).toList().first().toMap().value(QStringLiteral("text")).toString();
    EXPECT_TRUE(blockingWait(card.bookTask(slot)));
    // The same card shows the booking at once, without being made anew, and its label is the
    // chosen slot in Jalali form.
    EXPECT_TRUE(card.booked());
    EXPECT_EQ(card.bookedLabel(), JalaliFormat::fromIso(slot));
}
