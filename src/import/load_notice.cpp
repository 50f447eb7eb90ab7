/*
 * Turns load notices into a machine code or a Russian sentence. notice_texts sends each notice
 * through notice_text, which picks the wording by kind; the body starts in lower case, and
 * with_line then puts the line number before it or capitalises it. Names of wells, samples and
 * targets go through guillemets, the dye is inserted as it is. No state is kept between calls.
 */
#include "import/load_notice.h"

#include "catalogue/unicode_text.h"

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

QString guillemets(const QString &name)
{
    // Hidden characters as their codes: two samples whose names differ only
    // in them must not read alike in a notice.
    return u"«"_s + visible_text(name) + u"»"_s;
}

// The word's form after the number, as Russian counts: `one` after 1, 21,
// 31..., `few` after 2-4, 22-24..., `many` after 0, 5-20, 25-30...
QString counted(qsizetype count, const QString &one, const QString &few, const QString &many)
{
    // The last two digits are needed for the teens: 21 ends in 1 and gives `one`, but 11 and 111
    // give `many`; 22 gives `few`, but 12 and 112 give `many`.
    const qsizetype last_two = count % 100;
    const qsizetype last = count % 10;
    if (last == 1 && last_two != 11)
        return one;
    if (last >= 2 && last <= 4 && (last_two < 12 || last_two > 14))
        return few;
    return many;
}

QString fields_word(qsizetype count)
{
    return counted(count, u"поле"_s, u"поля"_s, u"полей"_s);
}

// "Строка N: " before the body; a notice without a line starts with the
// body, capitalised.
QString with_line(const LoadNotice &notice, QString body)
{
    // The body is joined on after arg has run, so a "%1" inside a sample name is not taken for a
    // placeholder.
    if (notice.line > 0)
        return u"Строка %1: "_s.arg(notice.line) + body;
    // An empty body has no first character to index.
    if (!body.isEmpty())
        body[0] = body[0].toUpper();
    return body;
}

QString row_cell_count_text(const LoadNotice &n)
{
    QString text = u"%1 %2 вместо %3 — строка пропущена"_s.arg(
        QString::number(n.cell_count), fields_word(n.cell_count), QString::number(n.header_cell_count));
    // Well and sample are left out when unknown, so the full stop is added only at the end. With 3
    // cells against 12 and neither name: "3 поля вместо 12 — строка пропущена."
    if (!n.well.isEmpty())
        text += u", лунка "_s + guillemets(n.well);
    if (!n.sample.isEmpty())
        text += u", образец "_s + guillemets(n.sample);
    return with_line(n, text + u'.');
}

} // namespace

QString notice_code(LoadNoticeKind kind)
{
    // No default label, so a compiler that checks switches can point out a new kind without a
    // code. A value outside the enum would reach Q_UNREACHABLE, which is undefined behaviour.
    switch (kind) {
    case LoadNoticeKind::RowCellCount:
        return u"row_cell_count"_s;
    case LoadNoticeKind::WellReused:
        return u"well_reused"_s;
    case LoadNoticeKind::SampleNameMissing:
        return u"sample_name_missing"_s;
    case LoadNoticeKind::WellSamplesDiffer:
        return u"well_samples_differ"_s;
    case LoadNoticeKind::MoreNotices:
        return u"more_notices"_s;
    }
    Q_UNREACHABLE();
}

QString notice_text(const LoadNotice &n)
{
    switch (n.kind) {
    case LoadNoticeKind::RowCellCount:
        return row_cell_count_text(n);
    case LoadNoticeKind::WellReused:
        // One arg call fills all the places in a single pass; chained calls would also replace a
        // "%2" that came in with a name.
        return with_line(
            n, u"лунка %1, канал %2, уже занята образцом %3 — показания образца %4 не используются."_s.arg(
                   guillemets(n.well), n.dye, guillemets(n.kept_sample), guillemets(n.sample)));
    case LoadNoticeKind::SampleNameMissing:
        return with_line(n,
                         u"лунка %1, канал %2, мишень %3 — нет имени образца, показания не сохранены."_s.arg(
                             guillemets(n.well), n.dye, guillemets(n.target)));
    case LoadNoticeKind::WellSamplesDiffer:
        // %3 stands twice and both places get kept_sample.
        return with_line(n,
                         u"лунка %1 — образец канала HEX %2 не совпадает с образцом канала FAM %3, результат "
                         u"лунки отнесён к образцу %3."_s.arg(guillemets(n.well), guillemets(n.sample),
                                                              guillemets(n.kept_sample)));
    case LoadNoticeKind::MoreNotices:
        // Noun and participle must agree with the number: 1 gives "замечание" and "показано", 2
        // gives "замечания" and "показаны".
        return with_line(n, u"ещё %1 %2 о строках файла не %3."_s.arg(
                                QString::number(n.count),
                                counted(n.count, u"замечание"_s, u"замечания"_s, u"замечаний"_s),
                                counted(n.count, u"показано"_s, u"показаны"_s, u"показаны"_s)));
    }
    Q_UNREACHABLE();
}

QStringList notice_texts(const QList<LoadNotice> &notices)
{
    QStringList texts;
    texts.reserve(notices.size());
    for (const LoadNotice &notice : notices)
        texts.append(notice_text(notice));
    return texts;
}

} // namespace viloris
