#include "pdf/pdf_document_info.h"

#include "classic_pdf.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

using test::make_pdf;

const QByteArray kCatalog = "<< /Type /Catalog /Pages 3 0 R >>";
const QByteArray kPages = "<< /Type /Pages /Kids [] /Count 0 >>";

PdfInfoEntries info_of(const QByteArray &pdf)
{
    const Result<PdfInfoEntries> read = read_pdf_document_info(pdf);
    if (!read) {
        ADD_FAILURE() << read.error().text.toStdString();
        return {};
    }
    return *read;
}

TEST(ReadPdfDocumentInfo, DecodesLiteralHexAndUnicodeStrings)
{
    // Title as Qt writes it (UTF-16BE with its mark inside a literal string,
    // escaped), Author with nested parentheses and an octal escape, Subject as
    // a hex string; a number entry is not a text and is left out.
    const QByteArray info = "<< /Title (\xFE\xFF\\000P\\004\\036) /Author (Lab (main) \\101\\\\) "
                            "/Subject <FEFF041F> /Trapped /False /Count 3 /CreationDate (D:20261216) >>";
    const PdfInfoEntries entries = info_of(make_pdf({info, kCatalog, kPages}));
    EXPECT_EQ(pdf_info_value(entries, "Title"), u"P\u041E"_s);
    EXPECT_EQ(pdf_info_value(entries, "Author"), u"Lab (main) A\\"_s);
    EXPECT_EQ(pdf_info_value(entries, "Subject"), u"П"_s);
    EXPECT_EQ(pdf_info_value(entries, "CreationDate"), u"D:20261216"_s);
    EXPECT_FALSE(pdf_info_value(entries, "Count"));
    EXPECT_FALSE(pdf_info_value(entries, "Keywords"));
}

TEST(ReadPdfDocumentInfo, ReadsEveryEscapeOfALiteralString)
{
    // Letter escapes, escaped parentheses and backslash, a backslash before a
    // line end (CR LF, then LF) joining the lines, octal escapes of one to
    // three digits (the fourth digit is text), and an unknown escape that
    // stands for its letter.
    const QByteArray info = "<< /Title (a\\nb\\tc\\rd\\be\\ff\\(g\\)h\\\\i\\\r\nj\\\nk\\7\\60\\1010\\q) >>";
    const PdfInfoEntries entries = info_of(make_pdf({info, kCatalog, kPages}));
    EXPECT_EQ(pdf_info_value(entries, "Title"), u"a\nb\tc\rd\be\ff(g)h\\ijk\u0007"
                                                u"0A0q"_s);
}

// A name written twice counts as readers count it: the last one.
TEST(ReadPdfDocumentInfo, ReadersShowTheLastOfTwoEntries)
{
    const QByteArray info = "<< /Keywords (a.txt) /Title (T) /Keywords (b.txt) /Author (X) /Author 5 >>";
    const PdfInfoEntries entries = info_of(make_pdf({info, kCatalog, kPages}));
    EXPECT_EQ(entries, (PdfInfoEntries{{"Title", u"T"_s}, {"Keywords", u"b.txt"_s}}));
}

// The information is found through the trailer, never by a search: a page
// that shows "/Keywords (...)" in its content says nothing about the file.
TEST(ReadPdfDocumentInfo, IgnoresLookAlikeTextOutsideTheInformationObject)
{
    const QByteArray page = "<< /Length 44 >>\nstream\n/Keywords (x.txt; SHA-256 0000) Tj\nendstream";
    const PdfInfoEntries entries = info_of(make_pdf({"<< /Title (Protocol) >>", kCatalog, kPages, page}));
    EXPECT_FALSE(pdf_info_value(entries, "Keywords"));
    EXPECT_EQ(pdf_info_value(entries, "Title"), u"Protocol"_s);
}

struct UnreadableCase {
    const char *name;
    QByteArray pdf;
    QString reason_part;
};
VILORIS_PRINT_CASE_NAME(UnreadableCase)

class UnreadablePdf : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadablePdf, SaysWhy)
{
    const Result<PdfInfoEntries> read = read_pdf_document_info(GetParam().pdf);
    ASSERT_FALSE(read);
    const QString reason = read.error().text;
    EXPECT_TRUE(reason.contains(GetParam().reason_part)) << reason.toStdString();
}

QByteArray valid()
{
    return make_pdf({"<< /Title (T) >>", kCatalog, kPages});
}

QByteArray with_startxref(QByteArray pdf, const QByteArray &offset)
{
    const qsizetype at = pdf.lastIndexOf("startxref\n") + 10;
    return pdf.left(at) + offset + "\n%%EOF\n";
}

// A cross-reference stream where the table should be, as programs write
// that re-save a file with compressed object streams.
QByteArray xref_stream()
{
    QByteArray pdf = "%PDF-1.5\n";
    const qsizetype at = pdf.size();
    pdf +=
        "7 0 obj\n<< /Type /XRef /Size 8 /W [1 2 1] /Filter /FlateDecode /Length 0 >>\nstream\n\nendstream\n"
        "endobj\nstartxref\n" +
        QByteArray::number(at) + "\n%%EOF\n";
    return pdf;
}

QByteArray prev_loop()
{
    QByteArray pdf = valid();
    const qsizetype xref = pdf.lastIndexOf("xref\n0 ");
    return make_pdf({"<< /Title (T) >>", kCatalog, kPages},
                    "/Size %SIZE /Root 2 0 R /Info 1 0 R /Prev " + QByteArray::number(xref));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadablePdf,
    testing::Values(
        UnreadableCase{"not_a_pdf", "Well\tFluor\tTarget\n", u"не файл PDF"_s},
        UnreadableCase{"empty", "", u"не файл PDF"_s},
        UnreadableCase{"truncated", valid().left(valid().size() - 40), u"startxref"_s},
        UnreadableCase{"startxref_outside", with_startxref(valid(), "999999"), u"startxref"_s},
        // An object that is no cross-reference stream: a file cut inside its
        // startxref offset, say, not one re-saved with compressed streams.
        UnreadableCase{"startxref_at_an_object", with_startxref(valid(), "9"),
                       u"PDF повреждён: на смещении 9 нет таблицы перекрёстных ссылок"_s},
        UnreadableCase{"startxref_at_nothing", with_startxref(valid(), "3"), u"PDF повреждён"_s},
        UnreadableCase{"cross_reference_stream", xref_stream(), u"в сжатом потоке"_s},
        UnreadableCase{"no_information", make_pdf({kCatalog, kCatalog}, "/Size %SIZE /Root 1 0 R"),
                       u"нет сведений о документе"_s},
        UnreadableCase{
            "encrypted",
            make_pdf({"<< /Title (x) >>", kCatalog}, "/Size %SIZE /Root 2 0 R /Info 1 0 R /Encrypt 2 0 R"),
            u"зашифрован"_s},
        UnreadableCase{"information_not_a_dictionary", make_pdf({"(text)", kCatalog}), u"не словарь"_s},
        UnreadableCase{"information_object_missing",
                       make_pdf({kCatalog}, "/Size %SIZE /Root 1 0 R /Info 9 0 R"), u"в файле нет"_s},
        UnreadableCase{"unclosed_string", make_pdf({"<< /Title (never closed >>", kCatalog}),
                       u"PDF повреждён"_s},
        UnreadableCase{"prev_loop", prev_loop(), u"по кругу"_s},
        // A hybrid file: readers take the stream's objects before the table's.
        UnreadableCase{
            "hybrid_cross_reference_stream",
            make_pdf({"<< /Title (T) >>", kCatalog}, "/Size %SIZE /Root 2 0 R /Info 1 0 R /XRefStm 9"),
            u"в сжатом потоке"_s}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(WithPdfDocumentInfo, AddsEntriesAsAnUpdateThatReadersFind)
{
    const QByteArray original = make_pdf({"<< /Title (Протокол) /Producer (Qt) >>", kCatalog, kPages});
    auto updated = with_pdf_document_info(
        original, {{"Subject", u"Оператор: Иванова А. А.; дата исследования: 2026-12-01"_s},
                   {"Keywords", u"план (1).txt; SHA-256 ab"_s}});
    ASSERT_TRUE(updated) << updated.error().text.toStdString();
    const QByteArray pdf = *updated;
    // The original bytes stay as they are; the update only follows them.
    EXPECT_TRUE(pdf.startsWith(original));
    const PdfInfoEntries entries = info_of(pdf);
    EXPECT_EQ(pdf_info_value(entries, "Producer"), u"Qt"_s);
    EXPECT_EQ(pdf_info_value(entries, "Subject"),
              u"Оператор: Иванова А. А.; дата исследования: 2026-12-01"_s);
    EXPECT_EQ(pdf_info_value(entries, "Keywords"), u"план (1).txt; SHA-256 ab"_s);

    // A second update replaces the entry of the same name and keeps the rest.
    auto again = with_pdf_document_info(pdf, {{"Keywords", u"other"_s}});
    ASSERT_TRUE(again) << again.error().text.toStdString();
    const PdfInfoEntries second = info_of(*again);
    EXPECT_EQ(pdf_info_value(second, "Keywords"), u"other"_s);
    EXPECT_EQ(pdf_info_value(second, "Subject"), pdf_info_value(entries, "Subject"));
    EXPECT_EQ(second.size(), entries.size());
}

TEST(WithPdfDocumentInfo, RefusesWhatItCannotRead)
{
    auto updated = with_pdf_document_info(xref_stream(), {{"Keywords", u"x"_s}});
    ASSERT_FALSE(updated);
    EXPECT_EQ(
        updated.error().text,
        u"PDF хранит таблицу перекрёстных ссылок в сжатом потоке (файл пересохранён другой программой?); "
        u"так его сведения о документе не прочитать"_s);
}

// What the program writes is in the form verify accepts: a PDF/A writer's
// file (a /Metadata stream whose XMP says what the information will say,
// /ID in the trailer) with the update; the same file without the update is
// not, nor a file without XMP.
TEST(ReadSavedPdfDocumentInfo, AcceptsWhatTheUpdateWriterWrites)
{
    const QByteArray packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                              "rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><pdf:Producer>Qt</"
                              "pdf:Producer><pdf:Keywords>a.txt; SHA-256 1</pdf:Keywords></rdf:Description>"
                              "</rdf:RDF></x:xmpmeta>";
    const QByteArray plain = make_pdf({"<< /Producer (Qt) >>", kCatalog, kPages});
    const QByteArray pdfa =
        make_pdf({"<< /Producer (Qt) >>", "<< /Type /Catalog /Pages 3 0 R /Metadata 4 0 R >>", kPages,
                  "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(packet.size()) +
                      " >>\nstream\n" + packet + "\nendstream"},
                 "/Size %SIZE /Info 1 0 R /Root 2 0 R /ID [<0a1b><0a1b>]");
    const auto read_after_update = [](const QByteArray &original) -> std::optional<QString> {
        const Result<SavedPdfInfo> before = read_saved_pdf_document_info(original);
        EXPECT_TRUE(before) << before.error().text.toStdString();
        EXPECT_EQ(before->change,
                  u"не в том виде, в каком программа сохраняет протоколы: он записан целиком, без "
                  u"обновления, которое добавляет сведения о документе"_s);
        const Result<QByteArray> saved =
            with_pdf_document_info(original, {{"Keywords", u"a.txt; SHA-256 1"_s}});
        EXPECT_TRUE(saved) << saved.error().text.toStdString();
        const Result<SavedPdfInfo> after = read_saved_pdf_document_info(*saved);
        EXPECT_TRUE(after) << after.error().text.toStdString();
        EXPECT_EQ(after->entries,
                  (PdfInfoEntries{{"Producer", u"Qt"_s}, {"Keywords", u"a.txt; SHA-256 1"_s}}));
        return after->change;
    };
    EXPECT_EQ(read_after_update(pdfa), std::nullopt);
    EXPECT_EQ(read_after_update(plain),
              u"не в том виде, в каком программа сохраняет протоколы: в нём нет метаданных XMP"_s);
}

TEST(TraceKeywords, CarryTheChecksumOfAnyFileName)
{
    const QByteArray sha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    for (const QString &name : {u"run.txt"_s, u"план; SHA-256 1.txt"_s, u""_s}) {
        const QString keywords = export_trace_keywords(name, sha);
        EXPECT_EQ(sha256_of_trace_keywords(keywords), sha) << keywords.toStdString();
    }
    EXPECT_FALSE(sha256_of_trace_keywords(u"run.txt"_s));
    EXPECT_FALSE(sha256_of_trace_keywords(u"run.txt; SHA-256 "_s + QString::fromLatin1(sha).toUpper()));
    EXPECT_FALSE(sha256_of_trace_keywords(u"run.txt; SHA-256 "_s + QString::fromLatin1(sha).chopped(1)));
    EXPECT_FALSE(sha256_of_trace_keywords(u"run.txt, SHA-256 "_s + QString::fromLatin1(sha)));
}

} // namespace
