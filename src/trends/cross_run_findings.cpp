#include "trends/cross_run_findings.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_call.h"
#include "catalogue/genotype_vocabulary.h"
#include "catalogue/run_state.h"
#include "trends/trend_texts.h"

#include <QDateTime>
#include <QLocale>

namespace viloris {

namespace {

bool is_genotype_text(const QString &call)
{
    return !call.isEmpty() && call != QC_FAILURE && call != QC_GENE_DEF;
}

bool is_genotype(GenotypeCall call)
{
    return call == GenotypeCall::Allele1 || call == GenotypeCall::Heterozygote ||
           call == GenotypeCall::Allele2;
}

QString display_target(const QString &target)
{
    return targets_name_for_error_report().value(target, target);
}

// A stored UTC time as the laboratory's local date and time.
QString local_time_text(const QString &recorded_at)
{
    const QDateTime time = QDateTime::fromString(recorded_at, Qt::ISODateWithMs);
    if (!time.isValid())
        return recorded_at;
    return time.toLocalTime().toString(u"dd.MM.yyyy HH:mm"_s);
}

// Values as the laboratory reads them: up to three decimals, a decimal
// comma, a typographic minus.
QString value_text(double value)
{
    QLocale russian(QLocale::Russian);
    // 3100, not "3 100": the no-break space of Russian grouping would part
    // an RFU value in a line that wraps.
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = russian.toString(value, 'f', 3);
    while (text.contains(u',') && (text.endsWith(u'0') || text.endsWith(u',')))
        text.chop(1);
    if (text.startsWith(u'-'))
        text.replace(0, 1, u"\u2212"_s);
    return text;
}

QString signed_value_text(double value)
{
    const QString text = value_text(value);
    return value > 0.0 ? u'+' + text : text;
}

} // namespace

namespace {

// Today's genotypes of one sample for one target, each once.
QStringList genotypes_of(const GenotypeCalls &calls, const QString &target)
{
    QStringList genotypes;
    for (GenotypeCall call : calls) {
        const QString text = call_text(call, target);
        if (is_genotype(call) && !genotypes.contains(text))
            genotypes.append(text);
    }
    return genotypes;
}

void add_identity_flags(QList<IdentityFlag> &flags, const QString &sample, const QString &target,
                        const QStringList &genotypes, const QList<EarlierCall> &earlier)
{
    for (const EarlierCall &before : earlier) {
        if (before.sample != sample || before.target != target || !is_genotype_text(before.call))
            continue;
        for (const QString &genotype : genotypes) {
            const IdentityFlag flag{
                sample, target, genotype, before.call, before.run_id, before.export_name, before.recorded_at};
            if (genotype != before.call && !flags.contains(flag))
                flags.append(flag);
        }
    }
}

} // namespace

QList<IdentityFlag> identity_flags(const RunState &today, const QList<EarlierCall> &earlier)
{
    QList<IdentityFlag> flags;
    for (const auto &[sample, targets] : today.total_sample_dict) {
        for (const auto &[target, calls] : targets) {
            const QStringList genotypes = genotypes_of(calls, target);
            if (!genotypes.isEmpty())
                add_identity_flags(flags, sample, target, genotypes, earlier);
        }
    }
    return flags;
}

QStringList finding_texts(const CrossRunFindings &findings)
{
    QStringList texts;
    for (const IdentityFlag &flag : findings.identity) {
        texts.append(IDENTITY_FLAG_TEXT.arg(flag.sample, display_target(flag.target), flag.call,
                                            flag.earlier_call, QString::number(flag.earlier_run),
                                            flag.earlier_file, local_time_text(flag.earlier_recorded_at)));
    }
    for (const ControlFlag &flag : findings.controls) {
        QStringList controls;
        QStringList points;
        for (const FlagPoint &point : flag.points) {
            if (!controls.contains(point.control))
                controls.append(point.control);
            const QString run =
                point.run_id == 0 ? CONTROL_FLAG_THIS_RUN : CONTROL_FLAG_EARLIER_RUN.arg(point.run_id);
            points.append(CONTROL_FLAG_POINT.arg(point.control, value_text(point.value),
                                                 signed_value_text(point.z), run));
        }
        texts.append(CONTROL_FLAG_TEXT.arg(rule_info(flag.rule).name, display_target(flag.target),
                                           controls.join(u", "_s), metric_title(flag.metric),
                                           points.join(u"; "_s)));
    }
    return texts;
}

} // namespace viloris
