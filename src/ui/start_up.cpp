#include "ui/start_up.h"

#include "report/report_fonts.h"
#include "ui/window_placement.h"
#include "ui/window_texts.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

QTranslator *install_russian_qt_texts(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    // The prefix /i18n is where the build compiles qtbase_ru.qm in.
    if (!translator->load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s, u":/i18n"_s)) {
        // Freed at once; otherwise the unused translator would live as long as app.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

namespace {

class KeyboardStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        // Fusion leaves the menu bar to the mouse on Linux; a technician at
        // the instrument may have no mouse at hand.
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // Fusion highlights a menu bar command only while its menu is open:
        // the command that Alt or the arrows made current would not show.
        // While the bar has the keyboard focus, the current command is drawn
        // as if pressed.
        if (element == CE_MenuBarItem && (option->state & State_Selected) && widget && widget->hasFocus()) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
                QStyleOptionMenuItem shown = *item;
                shown.state |= State_Sunken;
                QProxyStyle::drawControl(element, &shown, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        // Fusion marks the focus of a line edit, but not of a text pane, a
        // table or a list: their frame is drawn in the highlight colour
        // while they have it, so that Tab always shows where it went.
        if (element == CE_ShapedFrame && widget && widget->hasFocus() &&
            qobject_cast<const QAbstractScrollArea *>(widget)) {
            painter->save();
            painter->setPen(QPen(option->palette.color(QPalette::Highlight), FOCUS_FRAME_WIDTH));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
            painter->restore();
        }
    }

private:
    static constexpr double FOCUS_FRAME_WIDTH = 2.0;
};

} // namespace

void install_keyboard_style()
{
    // QProxyStyle without a base wraps the platform's default style.
    QApplication::setStyle(new KeyboardStyle);
}

ScreenArea primary_screen_area()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return ScreenArea::whole(MAIN_WINDOW_SIZE);
    return screen_area_of(screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio());
}

std::unique_ptr<MainWindow> start_up(const ScreenArea &screen, FontRegistration register_fonts,
                                     Dialogs *dialogs)
{
    if (const Result<void> fonts = register_fonts(); !fonts) {
        WidgetDialogs boxes(nullptr);
        (dialogs ? *dialogs : boxes).error(WINDOW_TITLE, FONTS_NOT_REGISTERED.arg(fonts.error().text));
        return nullptr;
    }
    return std::make_unique<MainWindow>(screen, dialogs);
}

std::unique_ptr<MainWindow> start_program(QApplication &app)
{
    install_russian_qt_texts(app);
    install_keyboard_style();
    std::unique_ptr<MainWindow> window = start_up(primary_screen_area(), &register_report_fonts);
    if (window)
        window->show();
    return window;
}

} // namespace viloris
