#include "trends/cross_run_findings.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_call.h"
#include "catalogue/genotype_vocabulary.h"
#include "catalogue/run_state.h"
#include "trends/trend_texts.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace viloris {

namespace {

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

QString value_text(double value)
{
    return russian_number(value, 3);
}

// A distance from the mean in SD: two decimals say enough.
QString signed_value_text(double value)
{
    const QString text = russian_number(value, 2);
    return value > 0.0 ? u'+' + text : text;
}

} // namespace

namespace {

// Today's genotypes of one sample for one target, each once.
GenotypeCalls genotypes_of(const GenotypeCalls &calls)
{
    GenotypeCalls genotypes;
    for (GenotypeCall call : calls) {
        if (is_genotype(call) && !genotypes.contains(call))
            genotypes.append(call);
    }
    return genotypes;
}

// The calls are compared as calls, not as texts: a genotype's text may
// change between versions without making every earlier run differ.
void add_identity_flags(QList<IdentityFlag> &flags, const QString &sample, const QString &target,
                        const GenotypeCalls &genotypes, const QList<EarlierCall> &earlier)
{
    for (const EarlierCall &before : earlier) {
        if (before.sample != sample || before.target != target || !is_genotype(before.call_code))
            continue;
        for (const GenotypeCall genotype : genotypes) {
            if (genotype == before.call_code)
                continue;
            const IdentityFlag flag{sample,
                                    target,
                                    call_text(genotype, target),
                                    before.call,
                                    before.run_id,
                                    before.export_name,
                                    before.recorded_at};
            if (!flags.contains(flag))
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
            const GenotypeCalls genotypes = genotypes_of(calls);
            if (!genotypes.isEmpty())
                add_identity_flags(flags, sample, target, genotypes, earlier);
        }
    }
    return flags;
}

QString russian_number(double value, int decimals)
{
    QLocale russian(QLocale::Russian);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = russian.toString(value, 'f', decimals);
    while (text.contains(u',') && (text.endsWith(u'0') || text.endsWith(u',')))
        text.chop(1);
    if (text == u"-0"_s)
        text = u"0"_s;
    if (text.startsWith(u'-'))
        text.replace(0, 1, u"\u2212"_s);
    return text;
}

QStringList finding_texts(const CrossRunFindings &findings)
{
    QStringList texts;
    // One line per sample, target and pair of genotypes, naming the earlier
    // runs that gave the other one: a sample typed in many runs before would
    // otherwise fill the question before a save with one line per run.
    QList<QList<IdentityFlag>> groups;
    for (const IdentityFlag &flag : findings.identity) {
        const auto same = [&](const QList<IdentityFlag> &group) {
            const IdentityFlag &first = group.first();
            return first.sample == flag.sample && first.target == flag.target && first.call == flag.call &&
                   first.earlier_call == flag.earlier_call;
        };
        const auto group = std::find_if(groups.begin(), groups.end(), same);
        if (group == groups.end())
            groups.append({flag});
        else
            group->append(flag);
    }
    for (const QList<IdentityFlag> &group : groups) {
        QStringList runs;
        for (const IdentityFlag &flag : group.mid(0, IDENTITY_RUNS_NAMED)) {
            runs.append(IDENTITY_EARLIER_RUN.arg(QString::number(flag.earlier_run), flag.earlier_file,
                                                 local_time_text(flag.earlier_recorded_at)));
        }
        QString where = group.size() == 1 ? IDENTITY_IN_ONE_RUN.arg(runs.first())
                                          : IDENTITY_IN_RUNS.arg(runs.join(u", "_s));
        if (group.size() > IDENTITY_RUNS_NAMED)
            where += IDENTITY_IN_MORE_RUNS.arg(group.size() - IDENTITY_RUNS_NAMED);
        const IdentityFlag &flag = group.first();
        texts.append(IDENTITY_FLAG_TEXT.arg(flag.sample, display_target(flag.target), flag.call, where,
                                            flag.earlier_call));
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
