#include "cli/verify_command.h"

#include "archive/archive_location.h"
#include "archive/run_archive.h"
#include "pdf/pdf_document_info.h"
#include "platform/file_io.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// A protocol is a few hundred kilobytes; the limit only keeps a mistaken
// argument (a disk image, say) from being read whole.
constexpr qsizetype MAX_PROTOCOL_BYTES = qsizetype{256} * 1024 * 1024;
constexpr qsizetype MAX_EXPORT_BYTES = qsizetype{256} * 1024 * 1024;

// The answer when the files do not hold it, before the file and the reason.
const QString kCannotTell = u"ответить нельзя: "_s;

// The whole file, or the failure with the line that says why the question
// cannot be answered.
Result<QByteArray> read_or_explain(const QString &path, qsizetype limit)
{
    Result<QByteArray> read = read_whole_file(path, limit);
    if (read)
        return read;
    const Error &why = read.error();
    if (why.kind == ErrorKind::TooLarge)
        return failure(kCannotTell + path + u": файл слишком велик"_s);
    return failure(kCannotTell + u"%1: %2 (%3)"_s.arg(path, why.text, QString::number(why.number)),
                   why.number);
}

// The answer of the archive at `url` for a protocol file that is in the
// program's form and names the export: whether the archive recorded exactly
// this file.
int answer_from_archive(const QString &protocol_path, const QByteArray &protocol, const QString &url,
                        QTextStream &out, QTextStream &err)
{
    // A file archive that is not there would be made empty by opening it,
    // and then say that nothing is recorded.
    const Result<ArchiveLocation> location = parse_archive_url(url);
    if (location && location->engine == ArchiveEngine::Sqlite && !QFileInfo::exists(location->path)) {
        err << kCannotTell << u"архива «"_s << url << u"» нет\n"_s;
        return VERIFY_CANNOT_TELL;
    }
    const Result<RunArchive> archive = RunArchive::open(url, ArchiveUse::Read);
    if (!archive) {
        err << kCannotTell << archive.error().text << u'\n';
        return VERIFY_CANNOT_TELL;
    }
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(protocol, QCryptographicHash::Sha256).toHex());
    const Result<std::optional<StoredProtocol>> recorded = archive->protocol_with_pdf_sha256(sha256);
    if (!recorded) {
        err << kCannotTell << recorded.error().text << u'\n';
        return VERIFY_CANNOT_TELL;
    }
    if (!recorded->has_value()) {
        out << u"нет: протокол "_s << protocol_path
            << u" — не записанный протокол: среди протоколов архива нет файла с его SHA-256 ("_s << sha256
            << u")\n"_s;
        return VERIFY_NOT_MADE_FROM;
    }
    const StoredProtocol &found = **recorded;
    if (!protocol_record_holds(found)) {
        out << u"нет: протокол "_s << protocol_path << u": запись протокола № "_s << found.id
            << u" в архиве изменена (её хеш не сходится с её полями)\n"_s;
        return VERIFY_NOT_MADE_FROM;
    }
    out << u"да: протокол "_s << protocol_path << u" — протокол № "_s << found.id << u" анализа № "_s
        << found.run_id << u", записан в архив "_s << found.recorded_at << u'\n';
    return VERIFY_MADE_FROM;
}

} // namespace

int verify_protocol(const QString &protocol_path, const QString &export_path,
                    const std::optional<QString> &archive_url, QTextStream &out, QTextStream &err)
{
    const Result<QByteArray> protocol = read_or_explain(protocol_path, MAX_PROTOCOL_BYTES);
    if (!protocol) {
        err << protocol.error().text << u'\n';
        return VERIFY_CANNOT_TELL;
    }
    const Result<QByteArray> export_bytes = read_or_explain(export_path, MAX_EXPORT_BYTES);
    if (!export_bytes) {
        err << export_bytes.error().text << u'\n';
        return VERIFY_CANNOT_TELL;
    }

    // A damaged file cannot tell. A file that reads but is not as the
    // program saved it is not the protocol that was made, whatever its
    // Keywords say: a reader shows what the change put there.
    const Result<SavedPdfInfo> info = read_saved_pdf_document_info(*protocol);
    if (!info) {
        err << kCannotTell << protocol_path << u": "_s << info.error().text << u'\n';
        return VERIFY_CANNOT_TELL;
    }
    const std::optional<QString> keywords = pdf_info_value(info->entries, "Keywords");
    const std::optional<QByteArray> recorded = keywords ? sha256_of_trace_keywords(*keywords) : std::nullopt;
    if (!recorded) {
        err << kCannotTell << protocol_path
            << u": в сведениях о документе нет контрольной суммы выгрузки (это не протокол программы, "
               u"протокол записан до того, как протоколы стали её нести, или изменён после)\n"_s;
        return VERIFY_CANNOT_TELL;
    }
    if (info->change) {
        out << u"нет: протокол "_s << protocol_path << u' ' << *info->change << u'\n';
        return VERIFY_NOT_MADE_FROM;
    }

    const QByteArray actual = QCryptographicHash::hash(*export_bytes, QCryptographicHash::Sha256).toHex();
    if (actual != *recorded) {
        out << u"нет: протокол "_s << protocol_path << u" сделан из выгрузки с SHA-256 "_s
            << QString::fromLatin1(*recorded) << u" ("_s << keywords->chopped(recorded->size() + 10)
            << u"), а у выгрузки "_s << export_path << u" SHA-256 "_s << QString::fromLatin1(actual) << u'\n';
        return VERIFY_NOT_MADE_FROM;
    }
    if (archive_url)
        return answer_from_archive(protocol_path, *protocol, *archive_url, out, err);
    // The form and the checksum are all the file itself can show: anyone can
    // write a file in this form, with other pages.
    out << u"да: протокол "_s << protocol_path
        << u" сохранён так, как программа сохраняет протоколы, и в нём "
           u"записана выгрузка "_s
        << export_path << u" (SHA-256 "_s << QString::fromLatin1(actual)
        << u"); содержание протокола этим не доказано\n"_s;
    return VERIFY_MADE_FROM;
}

} // namespace viloris
