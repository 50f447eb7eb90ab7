#include "import/export_file.h"

#include <QDir>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

QStringView file_name_of(QStringView path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace

Result<QByteArray> read_export_file(const QString &path)
{
    return read_whole_file(path, MAX_EXPORT_FILE_BYTES);
}

QChar choose_delimiter(const QString &path)
{
    const QString portable = QDir::fromNativeSeparators(path);
    const QStringView name = file_name_of(portable);
    const qsizetype dot = name.lastIndexOf(u'.');
    qsizetype first_other = 0;
    while (first_other < name.size() && name[first_other] == u'.')
        ++first_other;
    // Only a dot with some other character before it starts an extension.
    if (dot < 0 || dot < first_other)
        return u',';
    const QStringView extension = name.sliced(dot);
    if (extension.compare(u".txt", Qt::CaseInsensitive) == 0)
        return u'\t';
    return u',';
}

QString load_directory(const QString &native_path)
{
    const QString path = QDir::fromNativeSeparators(native_path);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return u"./"_s;
    QString folder = path.first(slash + 1);
    // "/" and "//" stay as they are; "/data/runs/" becomes "/data/runs".
    const bool only_slashes = std::all_of(folder.cbegin(), folder.cend(), [](QChar c) { return c == u'/'; });
    if (!only_slashes) {
        while (folder.endsWith(u'/'))
            folder.chop(1);
    }
    if (is_bare_drive(folder))
        folder += u'/';
    return folder;
}

} // namespace viloris
