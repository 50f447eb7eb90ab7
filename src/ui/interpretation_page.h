#pragma once

// The results view's "Интерпретация" tab: the run's test samples in a list,
// and for the chosen one, gene by gene, the tested variants and their calls,
// the diplotype, the phenotype (Russian and CPIC's English term), the text,
// the drug implications (drug, text, source, strength), the limitations and,
// for a gene that cannot be interpreted, the reason; above them the
// knowledge base's version and date and where the interpretation comes from
// (made now, or stored in the archive with the run), below them the method
// and the line that a clinician is to review it. It draws a
// RunInterpretation and computes nothing.

#include "interpretation/interpretation.h"

#include <QString>
#include <QWidget>

class QLabel;
class QListWidget;
class QTextBrowser;

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

inline const QString INTERPRETATION_TAB_TITLE = u"Интерпретация"_s;
inline const QString INTERPRETATION_SAMPLES_LABEL = u"&Образец:"_s;
// %1 the knowledge base's version, %2 its date.
inline const QString INTERPRETATION_MADE_NOW =
    u"Интерпретация по базе знаний %1 от %2, составлена программой для этой загрузки."_s;
inline const QString INTERPRETATION_FROM_ARCHIVE =
    u"Интерпретация, записанная в архив вместе с анализом: база знаний %1 от %2."_s;
inline const QString INTERPRETATION_NO_SAMPLES =
    u"Исследуемых образцов для интерпретации нет: анализ не прошёл контроль качества или ни один образец не "
    u"попадает в протокол."_s;
inline const QString INTERPRETATION_NOT_STORED =
    u"Анализ записан в архив до того, как архив стал хранить интерпретации: интерпретации того времени нет."_s;
inline const QString INTERPRETATION_MISSING_IN_ARCHIVE =
    u"Интерпретации этого анализа в архиве нет (её строка удалена); проверьте архив командой viloris-cli "
    u"archive verify."_s;
// %1 why the stored form does not read (interpretation_from_stored's text).
inline const QString INTERPRETATION_UNREADABLE = u"Интерпретация из архива не показана: %1"_s;
// The headings of the chosen sample's text.
inline const QString INTERPRETATION_VARIANTS_HEADING = u"Исследованные варианты"_s;
inline const QString INTERPRETATION_VARIANT_COLUMNS[] = {u"Вариант"_s, u"rs"_s, u"Замена"_s, u"Генотип"_s};
inline const QString INTERPRETATION_DIPLOTYPE = u"Диплотип"_s;
inline const QString INTERPRETATION_PHENOTYPE = u"Фенотип"_s;
inline const QString INTERPRETATION_ACTIVITY = u"Показатель активности"_s;
inline const QString INTERPRETATION_REASON = u"Почему не определён"_s;
inline const QString INTERPRETATION_DRUGS_HEADING = u"Лекарственные препараты"_s;
inline const QString INTERPRETATION_DRUG_COLUMNS[] = {u"Препарат"_s, u"Рекомендация"_s, u"Источник"_s,
                                                      u"Сила рекомендации"_s};
inline const QString INTERPRETATION_LIMITATIONS_HEADING = u"Ограничения"_s;
inline const QString INTERPRETATION_NO_DRUGS = u"Рекомендаций по препаратам нет."_s;
// The strengths of a recommendation as CPIC grades them; an unknown one is
// shown as it is.
inline const QString INTERPRETATION_STRENGTH_STRONG = u"сильная (strong)"_s;
inline const QString INTERPRETATION_STRENGTH_MODERATE = u"умеренная (moderate)"_s;
inline const QString INTERPRETATION_STRENGTH_OPTIONAL = u"необязательная (optional)"_s;
inline const QString INTERPRETATION_STRENGTH_NONE = u"не оценивается"_s;

// Names and descriptions for screen readers.
inline const QString INTERPRETATION_ACCESSIBLE_SAMPLES = u"Образцы для интерпретации"_s;
inline const QString INTERPRETATION_ACCESSIBLE_SAMPLES_HELP =
    u"Исследуемые образцы анализа; стрелки выбирают образец, его интерпретация — справа. Фильтр над "
    u"вкладками оставляет в списке только образцы с этим текстом в имени."_s;
inline const QString INTERPRETATION_ACCESSIBLE_TEXT = u"Интерпретация выбранного образца"_s;
inline const QString INTERPRETATION_ACCESSIBLE_TEXT_HELP =
    u"По каждому гену: варианты и генотипы, диплотип, фенотип, текст, рекомендации по препаратам с "
    u"источником и силой, ограничения; только для чтения"_s;
inline const QString INTERPRETATION_ACCESSIBLE_SOURCE = u"Происхождение интерпретации"_s;
inline const QString INTERPRETATION_ACCESSIBLE_REVIEW = u"Метод и указание о рассмотрении врачом"_s;

class InterpretationPage final : public QWidget {
public:
    explicit InterpretationPage(QWidget *parent = nullptr);

    // Shows `interpretation`, `origin` (INTERPRETATION_MADE_NOW or
    // INTERPRETATION_FROM_ARCHIVE) naming its knowledge base; the first
    // shown sample is chosen, or the one of the same name as before.
    void show_interpretation(const RunInterpretation &interpretation, const QString &origin);
    // Shows `why` in place of an interpretation: no list, no text.
    void show_none(const QString &why);
    // Shows only the samples whose name holds `text`, in any case; the chosen
    // one, when hidden, gives way to the first shown.
    void filter(const QString &text);

    // The chosen sample's interpretation as plain text (what the copy
    // command takes); empty when none is shown.
    QString shown_text() const;
    QString shown_sample() const;

    QListWidget *samples() const { return samples_; }
    QTextBrowser *text() const { return text_; }
    QLabel *source_line() const { return source_; }
    QLabel *review_line() const { return review_; }
    QLabel *none_label() const { return none_; }

private:
    void show_current_sample();

    RunInterpretation interpretation_;
    QLabel *source_ = nullptr;
    QListWidget *samples_ = nullptr;
    QTextBrowser *text_ = nullptr;
    QLabel *review_ = nullptr;
    QLabel *none_ = nullptr;
    QWidget *body_ = nullptr;
};

// One sample's interpretation as the page draws it (HTML for QTextBrowser,
// every value escaped).
QString sample_interpretation_html(const SampleInterpretation &sample);

} // namespace viloris
