#include "ui/interpretation_page.h"

#include "ui/accessible.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace viloris {

namespace {

constexpr int SAMPLE_LIST_WIDTH = 220;

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString strength_text(const std::optional<QString> &strength)
{
    if (!strength)
        return INTERPRETATION_STRENGTH_NONE;
    if (*strength == u"strong"_s)
        return INTERPRETATION_STRENGTH_STRONG;
    if (*strength == u"moderate"_s)
        return INTERPRETATION_STRENGTH_MODERATE;
    if (*strength == u"optional"_s)
        return INTERPRETATION_STRENGTH_OPTIONAL;
    return *strength;
}

QString table_row(const QStringList &cells, bool heading = false)
{
    const QString tag = heading ? u"th"_s : u"td"_s;
    QString row = u"<tr>"_s;
    for (const QString &cell : cells)
        row += u"<%1 align=\"left\">%2</%1>"_s.arg(tag, escaped(cell));
    return row + u"</tr>"_s;
}

QString table_of(const QString (&columns)[4], const QList<QStringList> &rows)
{
    QString html = u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"97%\">"_s +
                   table_row(QStringList(std::begin(columns), std::end(columns)), true);
    for (const QStringList &row : rows)
        html += table_row(row);
    return html + u"</table>"_s;
}

QString gene_html(const GeneInterpretation &gene)
{
    QString html = u"<h3>"_s + escaped(gene.gene) + u"</h3>"_s;
    QList<QStringList> variants;
    for (const TestedVariant &variant : gene.variants)
        variants.append({variant.name, variant.rsid, variant.change, variant.call});
    html += u"<p><b>"_s + INTERPRETATION_VARIANTS_HEADING + u"</b></p>"_s +
            table_of(INTERPRETATION_VARIANT_COLUMNS, variants);
    html += u"<p><b>"_s + INTERPRETATION_DIPLOTYPE + u":</b> "_s + escaped(gene.diplotype.value_or(u"—"_s)) +
            u"<br><b>"_s + INTERPRETATION_PHENOTYPE + u":</b> "_s + escaped(gene.phenotype_ru) + u" ("_s +
            escaped(gene.phenotype) + u')';
    if (gene.activity_score)
        html += u"<br><b>"_s + INTERPRETATION_ACTIVITY + u":</b> "_s +
                QLocale(QLocale::Russian).toString(*gene.activity_score, 'g', QLocale::FloatingPointShortest);
    html += u"</p>"_s;
    if (gene.reason)
        html += u"<p><b>"_s + INTERPRETATION_REASON + u":</b> "_s + escaped(*gene.reason) + u"</p>"_s;
    html += u"<p>"_s + escaped(gene.text) + u"</p>"_s;
    html += u"<p><b>"_s + INTERPRETATION_DRUGS_HEADING + u"</b></p>"_s;
    if (gene.drugs.isEmpty()) {
        html += u"<p>"_s + INTERPRETATION_NO_DRUGS + u"</p>"_s;
    } else {
        QList<QStringList> drugs;
        for (const DrugImplication &drug : gene.drugs)
            drugs.append({drug.drug_ru + u" ("_s + drug.drug + u')', drug.text, drug.source,
                          strength_text(drug.strength)});
        html += table_of(INTERPRETATION_DRUG_COLUMNS, drugs);
    }
    if (!gene.limitations.isEmpty()) {
        html += u"<p><b>"_s + INTERPRETATION_LIMITATIONS_HEADING + u"</b></p><ul>"_s;
        for (const QString &limitation : gene.limitations)
            html += u"<li>"_s + escaped(limitation) + u"</li>"_s;
        html += u"</ul>"_s;
    }
    return html;
}

} // namespace

QString sample_interpretation_html(const SampleInterpretation &sample)
{
    QString html = u"<h2>"_s + escaped(sample.sample) + u"</h2>"_s;
    for (const GeneInterpretation &gene : sample.genes)
        html += gene_html(gene);
    return html;
}

InterpretationPage::InterpretationPage(QWidget *parent)
    : QWidget(parent)
{
    source_ = new QLabel;
    source_->setWordWrap(true);
    set_accessible(source_, INTERPRETATION_ACCESSIBLE_SOURCE);
    samples_ = new QListWidget;
    samples_->setFixedWidth(SAMPLE_LIST_WIDTH);
    set_accessible(samples_, INTERPRETATION_ACCESSIBLE_SAMPLES, INTERPRETATION_ACCESSIBLE_SAMPLES_HELP);
    auto *samples_label = new QLabel(INTERPRETATION_SAMPLES_LABEL);
    samples_label->setBuddy(samples_);
    text_ = new QTextBrowser;
    text_->setOpenLinks(false);
    // Tab leaves the text for the next control; the arrows and Page keys
    // scroll it.
    text_->setTabChangesFocus(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    set_accessible(text_, INTERPRETATION_ACCESSIBLE_TEXT, INTERPRETATION_ACCESSIBLE_TEXT_HELP);
    review_ = new QLabel;
    review_->setWordWrap(true);
    set_accessible(review_, INTERPRETATION_ACCESSIBLE_REVIEW);
    none_ = new QLabel;
    none_->setWordWrap(true);
    none_->setAlignment(Qt::AlignCenter);

    body_ = new QWidget;
    auto *list_column = new QVBoxLayout;
    list_column->addWidget(samples_label);
    list_column->addWidget(samples_, 1);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(list_column);
    row->addWidget(text_, 1);
    auto *body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    body->addLayout(row, 1);
    body->addWidget(review_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source_);
    layout->addWidget(body_, 1);
    layout->addWidget(none_, 1);

    connect(samples_, &QListWidget::currentRowChanged, this, &InterpretationPage::show_current_sample);
    show_none(QString());
}

void InterpretationPage::show_interpretation(const RunInterpretation &interpretation, const QString &origin)
{
    const QString chosen = shown_sample();
    interpretation_ = interpretation;
    source_->setText(origin.arg(interpretation.knowledge_base, interpretation.knowledge_base_date));
    source_->setVisible(true);
    review_->setText(interpretation.method + u'\n' + interpretation.review);
    {
        const QSignalBlocker quiet(samples_);
        samples_->clear();
        for (const SampleInterpretation &sample : interpretation.samples)
            samples_->addItem(sample.sample);
    }
    const bool any = !interpretation.samples.isEmpty();
    body_->setVisible(any);
    none_->setVisible(!any);
    none_->setText(any ? QString() : INTERPRETATION_NO_SAMPLES);
    const QList<QListWidgetItem *> same = samples_->findItems(chosen, Qt::MatchExactly);
    samples_->setCurrentRow(same.isEmpty() || chosen.isEmpty() ? 0 : samples_->row(same.first()));
    show_current_sample();
}

void InterpretationPage::show_none(const QString &why)
{
    interpretation_ = {};
    {
        const QSignalBlocker quiet(samples_);
        samples_->clear();
    }
    text_->clear();
    source_->clear();
    source_->setVisible(false);
    review_->clear();
    body_->setVisible(false);
    none_->setText(why);
    none_->setVisible(true);
}

void InterpretationPage::filter(const QString &text)
{
    int first_shown = -1;
    for (int row = 0; row < samples_->count(); ++row) {
        QListWidgetItem *item = samples_->item(row);
        const bool shown = item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && first_shown < 0)
            first_shown = row;
    }
    const QListWidgetItem *current = samples_->currentItem();
    if ((!current || current->isHidden()) && first_shown >= 0)
        samples_->setCurrentRow(first_shown);
    show_current_sample();
}

QString InterpretationPage::shown_sample() const
{
    const QListWidgetItem *current = samples_->currentItem();
    return current && !current->isHidden() ? current->text() : QString();
}

QString InterpretationPage::shown_text() const
{
    return shown_sample().isEmpty() ? QString() : text_->toPlainText();
}

void InterpretationPage::show_current_sample()
{
    const QString name = shown_sample();
    for (const SampleInterpretation &sample : interpretation_.samples) {
        if (sample.sample == name) {
            text_->setHtml(sample_interpretation_html(sample));
            return;
        }
    }
    text_->clear();
}

} // namespace viloris
