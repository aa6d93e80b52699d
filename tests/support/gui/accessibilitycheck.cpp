/*
 * Walks a window's focus chain once and reports each visible widget the user can meet that has a
 * blank accessible Name. A widget counts as met when Tab reaches it, when it holds the focus, or
 * when it offers an accessibility action. Names are read through QAccessible. Each offender is
 * described by class and objectName, or else by its nearest named ancestor.
 */
#include "support/gui/accessibilitycheck.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

namespace {

bool reachedByTab(const QWidget *widget)
{
    // A widget with a focus proxy hands the focus on, so the proxy is what gets announced.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
           widget->isEnabled();
}

bool offersActions(QAccessibleInterface *accessible)
{
    QAccessibleActionInterface *actions = accessible->actionInterface();
    return actions && !actions->actionNames().isEmpty();
}

QString describe(const QWidget *widget)
{
    const auto named = [](const QObject *object) {
        return QString::fromLatin1(object->metaObject()->className()) + QStringLiteral(" '") +
               object->objectName() + QLatin1Char('\'');
    };
    if (!widget->objectName().isEmpty())
        return named(widget);
    // Starts from the parent, since the widget itself has no objectName here.
    const QObject *ancestor = widget->parent();
    while (ancestor && ancestor->objectName().isEmpty())
        ancestor = ancestor->parent();
    const QString className = QString::fromLatin1(widget->metaObject()->className());
    return ancestor ? className + QStringLiteral(" inside ") + named(ancestor) : className;
}

} // namespace

QStringList UnnamedControls(const QWidget *window)
{
    QStringList unnamed;
    const QWidget *focused = QApplication::focusWidget();
    // The focus chain is circular and comes back to the window itself, which ends the loop.
    for (QWidget *widget = window->nextInFocusChain(); widget != window;
         widget = widget->nextInFocusChain()) {
        // Widgets of other windows in the chain are skipped; isVisibleTo judges visibility
        // relative to window, so hidden tab pages and their children drop out.
        if (widget->window() != window || !widget->isVisibleTo(window))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        const bool meetsTheUser =
            reachedByTab(widget) || widget == focused || (accessible && offersActions(accessible));
        // A widget without an accessible interface counts as unnamed, and trimmed() makes a name
        // made only of spaces count as none.
        if (meetsTheUser && (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty()))
            unnamed.append(describe(widget));
    }
    return unnamed;
}
