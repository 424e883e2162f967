/*
 * Builds a tool button whose instant pop-up menu holds one calendar widget, wrapped in a
 * QWidgetAction. A click or activation in the calendar stores the day, closes the menu and emits
 * datePicked, while setDate updates the stored date and the calendar without emitting.
 */
#include "ui/CalendarButton.h"

#include <QCalendarWidget>
#include <QMenu>
#include <QWidgetAction>

CalendarButton::CalendarButton(QWidget* parent) : QToolButton(parent)
{
    setArrowType(Qt::DownArrow);
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(QStringLiteral("选择日期"));
    auto* menu = new QMenu(this);
    m_calendar = new QCalendarWidget(menu);
    m_calendar->setGridVisible(true);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(m_calendar);
    menu->addAction(action);
    setMenu(menu);
    // Each opening shows the stored date, even if the calendar's selection moved while the menu
    // was last open.
    connect(menu, &QMenu::aboutToShow, this, [this] { m_calendar->setSelectedDate(m_date); });
    connect(m_calendar, &QCalendarWidget::clicked, this, [this, menu](const QDate& d) {
        m_date = d;
        menu->hide();
        Q_EMIT datePicked(d);
    });
    connect(m_calendar, &QCalendarWidget::activated, this, [this, menu](const QDate& d) {
        m_date = d;
        menu->hide();
        Q_EMIT datePicked(d);
    });
}

void CalendarButton::setDate(const QDate& date)
{
    m_date = date;
    m_calendar->setSelectedDate(date);
}
