#include "archive/archive_location.h"

#include "archive/archive_texts.h"
#include "catalogue/unicode_text.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <optional>
#include <utility>

namespace viloris {

namespace {

// C0, DEL, C1 and the line and paragraph separators: characters that end a
// line or a libpq pair, or that a reader cannot see.
bool is_control_character(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The codes ("U+0009, U+000A") of the control characters in `text`, each
// once; empty when it holds none.
QString control_character_codes(const QString &text)
{
    QStringList codes;
    for (const QChar c : text) {
        if (!is_control_character(c.unicode()))
            continue;
        const QString code = code_point_label(c.unicode());
        if (!codes.contains(code))
            codes.append(code);
    }
    return codes.join(u", "_s);
}

// Where the user information of `url` would hold a password, as the
// URL's text shows it: the user name ends at the first ':', and the
// password at the last '@'. A password may hold any character (a space,
// '#', '/', '"', another '@'), which makes the URL invalid to QUrl; the
// last '@' is taken so that no part of such a password is ever shown.
struct Credentials {
    QString user;        // as written, up to the ':'
    qsizetype rest_from; // the text after the '@'
};

std::optional<Credentials> credentials_with_password(const QString &url)
{
    const qsizetype authority = url.indexOf(u"://"_s);
    if (authority < 0)
        return std::nullopt;
    const qsizetype from = authority + 3;
    const qsizetype at = url.lastIndexOf(u'@');
    const qsizetype colon = url.indexOf(u':', from);
    if (at < from || colon < 0 || colon > at)
        return std::nullopt;
    // "db:5432/viloris?application_name=a@b" is a valid URL without a
    // password; QUrl tells it from one whenever the URL is valid.
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && parsed.password().isEmpty())
        return std::nullopt;
    return Credentials{url.mid(from, colon - from), at + 1};
}

// `url` as a message may show it: without a password, and with its control
// characters as codes.
QString url_for_messages(const QString &url)
{
    if (const std::optional<Credentials> credentials = credentials_with_password(url)) {
        const qsizetype authority = url.indexOf(u"://"_s) + 3;
        return visible_text(
            QString(url.left(authority) + credentials->user + u'@' + url.mid(credentials->rest_from)));
    }
    return visible_text(url);
}

// The control characters of a part of the URL, refused with the part's name.
Result<void> check_no_control_characters(const QString &part, const QString &value)
{
    const QString codes = control_character_codes(value);
    if (codes.isEmpty())
        return {};
    return failure(ARCHIVE_PG_CONTROL_CHARACTER.arg(part, codes));
}

Result<ArchiveLocation> parse_postgresql_url(const QString &url)
{
    // The password is looked for before anything else, so that no other
    // refusal (an invalid URL among them) can repeat it.
    if (credentials_with_password(url))
        return failure(ARCHIVE_PG_PASSWORD_IN_URL.arg(url_for_messages(url)));
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.fragment().isEmpty())
        return failure(ARCHIVE_BAD_URL.arg(url_for_messages(url)));
    // QUrl gives -1 for a missing port and for one that is not a number;
    // the latter makes the URL invalid above.
    PostgresqlLocation location;
    location.user = parsed.userName(QUrl::FullyDecoded);
    location.host = parsed.host(QUrl::FullyDecoded);
    if (parsed.port() != -1)
        location.port = parsed.port();
    QString database = parsed.path(QUrl::FullyDecoded);
    if (database.startsWith(u'/'))
        database.remove(0, 1);
    if (database.contains(u'/'))
        return failure(ARCHIVE_BAD_URL.arg(url_for_messages(url)));
    location.database = database;
    // Qt's driver quotes the user, host and database for libpq; they are
    // still refused with a control character, which no role, server or
    // database name needs and which a message could not show.
    for (const auto &[part, value] :
         {std::pair{ARCHIVE_PG_PART_USER, location.user}, std::pair{ARCHIVE_PG_PART_HOST, location.host},
          std::pair{ARCHIVE_PG_PART_DATABASE, location.database}}) {
        if (Result<void> checked = check_no_control_characters(part, value); !checked)
            return tl::unexpected(checked.error());
    }
    const QUrlQuery query(parsed);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!kPostgresqlOptions.contains(key))
            return failure(
                ARCHIVE_PG_UNKNOWN_OPTION.arg(visible_text(key), kPostgresqlOptions.join(u", "_s)));
        if (Result<void> checked = check_no_control_characters(ARCHIVE_PG_PART_OPTION.arg(key), value);
            !checked)
            return tl::unexpected(checked.error());
        // Qt's driver turns every ';' of the connect options into a space,
        // inside a quoted value too: such a value would reach the server
        // changed.
        if (value.isEmpty() || value.contains(u';'))
            return failure(ARCHIVE_PG_BAD_OPTION_VALUE.arg(key, value));
        location.options.append(key + u'=' + value);
    }
    return ArchiveLocation{ArchiveEngine::Postgresql, {}, location};
}

// A value in libpq's conninfo syntax: between single quotes, with '\' and
// '\'' escaped by a backslash, so that a space or "keyword=value" inside it
// stays part of the value.
QString libpq_quoted(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\\', u"\\\\"_s);
    quoted.replace(u'\'', u"\\'"_s);
    return u'\'' + quoted + u'\'';
}

} // namespace

Result<ArchiveLocation> parse_archive_url(const QString &url)
{
    if (url.trimmed().isEmpty())
        return failure(ARCHIVE_BAD_URL.arg(url_for_messages(url)));
    if (url.startsWith(u"postgresql://"_s) || url.startsWith(u"postgres://"_s))
        return parse_postgresql_url(url);
    if (url.startsWith(u"sqlite:"_s)) {
        // sqlite:///abs/path on Linux, sqlite:///C:/path on Windows.
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid() || !parsed.host().isEmpty() || parsed.path().isEmpty() ||
            !url.startsWith(u"sqlite:///"_s))
            return failure(ARCHIVE_BAD_URL.arg(url_for_messages(url)));
        QString path = parsed.path();
        // "/C:/x" names the Windows path "C:/x".
        if (path.size() > 3 && path[2] == u':' && path[1].isLetter())
            path.remove(0, 1);
        return ArchiveLocation{ArchiveEngine::Sqlite, QDir::cleanPath(path), std::nullopt};
    }
    // Any other scheme ("mysql://") is a mistake, not a file name; a
    // Windows drive letter ("C:\...") is a path.
    const qsizetype scheme_end = url.indexOf(u"://"_s);
    if (scheme_end > 1)
        return failure(ARCHIVE_BAD_URL.arg(url_for_messages(url)));
    return ArchiveLocation{ArchiveEngine::Sqlite, url, std::nullopt};
}

QString libpq_connect_options(const QStringList &options)
{
    QStringList pairs;
    for (const QString &option : options) {
        const qsizetype equals = option.indexOf(u'=');
        pairs.append(option.left(equals) + u'=' + libpq_quoted(option.mid(equals + 1)));
    }
    return pairs.join(u';');
}

QString default_archive_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/viloris/archive.sqlite"_s;
}

} // namespace viloris
